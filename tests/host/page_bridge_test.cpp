/*
 * Tests the bridge between the page and the native side, from its pure helpers for addresses,
 * messages and replies up to a whole PageBridge. The fixture builds that bridge on a
 * ThreadExecutor with recording fakes for the updater and the attention window, hands it message
 * text together with the address of the top document, and compares the JSON that comes back. A
 * test plays the top frame by copying the key out of the bridge's own page script into the
 * message; a message without that key plays another frame. The recorders then show whether a
 * refused call still had an effect.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/thread_executor.hpp"
#include "host/attention.hpp"
#include "host/page_bridge.hpp"
#include "platform/files.hpp"
#include "platform/utf8.hpp"
#include "support/temp_env.hpp"

namespace korva::host {
namespace {

// The fixture's bridge is built for this origin and call() uses a document under it by default, so
// a test meets the origin check only when it passes another document.
constexpr std::string_view kApp = "korva://app";

// A rejected call's reply.
nlohmann::json rejected(std::string_view code, std::string_view text) {
  // Tests compare this with the whole reply, so an unexpected extra field fails them just as a
  // wrong code does.
  return {{"ok", false}, {"error", {{"code", code}, {"text", text}}}};
}

TEST(OriginTest, OriginOfAddresses) {
  const struct {
    const char* url;
    const char* origin;
  } cases[] = {
      {"korva://app/index.html", "korva://app"},
      {"korva://app", "korva://app"},
      {"KORVA://App/x?y#z", "korva://app"},
      {"korva://app.evil/index.html", "korva://app.evil"},
      {"korva://evil@app/x", "korva://app"},
      {"https://store.steampowered.com/login?x=1", "https://store.steampowered.com"},
      {"http://127.0.0.1:8790/api", "http://127.0.0.1:8790"},
      {"about:blank", ""},
      {"", ""},
      {"korva:///index.html", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(origin_of(url), origin) << url;
}

TEST(OriginTest, OnlyWebAddressesGoToTheBrowser) {
  for (const char* url : {"https://example.com/a", "http://127.0.0.1:8790/x", "HTTPS://Example.com"}) {
    EXPECT_TRUE(is_web_address(url)) << url;
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "korva://app/x", "https://", "ftp://x/y",
                          "mailto:a@b.c", "", "data:text/html,x"}) {
    EXPECT_FALSE(is_web_address(url)) << url;
  }
}

TEST(PageMessageTest, ParsesCallsAndRejectsMalformedOnes) {
  const auto call = parse_page_message(R"({"name":"launch_korva","args":{"args":{"mode":"korva"}},"key":"k1"})");
  // ASSERT ends the test here on failure, because the lines below dereference the result.
  ASSERT_TRUE(call);
  EXPECT_EQ(call->name, "launch_korva");
  EXPECT_EQ(call->args, (nlohmann::json{{"args", {{"mode", "korva"}}}}));
  EXPECT_EQ(call->key, "k1");
  // Absent args become an empty object, so a command can look up its arguments without a null
  // check. The missing key is no parse error either; the bridge refuses it later.
  EXPECT_EQ(parse_page_message(R"({"name":"launcher_log_path"})")->args, nlohmann::json::object());

  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "malformed bridge message"},
      {"{", "malformed bridge message"},
      {"[1]", "malformed bridge message"},
      {R"({"args":{}})", "command name must be a string"},
      {R"({"name":7})", "command name must be a string"},
  };
  for (const auto& [text, error] : cases) {
    const auto parsed = parse_page_message(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), error) << text;
  }
}

// Nesting depth is set by the page, so it needs a fixed limit that turns excess into an ordinary
// parse error.
TEST(PageMessageTest, DeeplyNestedMessagesAreRefusedNotCrashed) {
  const auto nested = [](int depth) {
    return R"({"name":"launcher_log_path","args":{"ignored":)" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}}";
  };
  // A parser that recursed once per bracket without a limit could run out of stack here, which
  // would end the whole test process rather than fail one expectation.
  const auto deep = parse_page_message(nested(100000));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "malformed bridge message: JSON nested deeper than 64 levels");
  // The message and its args object take two levels; the rest of the limit is the argument's.
  EXPECT_TRUE(parse_page_message(nested(62)));
  // One bracket more breaks the limit: 2 + 62 = 64 levels still fit, 2 + 63 = 65 do not.
  EXPECT_FALSE(parse_page_message(nested(63)));
}

// Replies are parsed again before the comparison, so key order and spacing do not matter. A null
// value still appears as "value": null, a plain string error gets the code "failed", and a
// util::Failure brings its own code.
TEST(PageMessageTest, RepliesCarryTheValueOrTheErrorsCodeAndText) {
  EXPECT_EQ(nlohmann::json::parse(encode_reply(nlohmann::json("/x/korva-launcher.log"))),
            (nlohmann::json{{"ok", true}, {"value", "/x/korva-launcher.log"}}));
  EXPECT_EQ(nlohmann::json::parse(encode_reply(nlohmann::json(nullptr))),
            (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(nlohmann::json::parse(encode_reply(std::unexpected(std::string("disk on fire")))),
            rejected("failed", "disk on fire"));
  EXPECT_EQ(
      nlohmann::json::parse(encode_reply(std::unexpected(util::Failure(util::ErrorCode::paused, "Download paused")))),
      rejected("paused", "Download paused"));
  // The byte 0xff never occurs in valid UTF-8, and nlohmann's dump() throws on such text by
  // default. The reply must carry U+FFFD (bytes EF BF BD) in its place, so that the page still
  // gets an answer.
  const auto invalid_utf8 = nlohmann::json::parse(encode_reply(std::unexpected(std::string("bad \xff byte"))));
  EXPECT_EQ(invalid_utf8["error"]["text"], "bad \xef\xbf\xbd byte");
}

// Records which updater operation the page reached.
class FakeUpdater final : public UpdaterPort {
 public:
  bridge::CommandResult check() override {
    calls.emplace_back("check");
    // One operation succeeds with null and the other fails, so the reply as well as the record
    // tells which of them ran.
    return nlohmann::json(nullptr);
  }
  bridge::CommandResult download_and_install() override {
    calls.emplace_back("install");
    return std::unexpected(std::string("no update is available"));
  }
  std::vector<std::string> calls;
};

// Records the alerts that reached the window's side.
class FakeAttention final : public AttentionPort {
 public:
  bridge::CommandResult request(const AttentionAlert& alert) override {
    // Joining the fields lets a test compare a whole alert as one string, such as "match|Match
    // found|...".
    alerts.push_back(alert.kind + "|" + alert.title + "|" + alert.body);
    return nlohmann::ordered_json{{"shown", true}};
  }
  std::vector<std::string> alerts;
};

class PageBridgeTest : public ::testing::Test {
 protected:
  // GoogleTest calls this after the members are constructed, so bridge_ already exists when the
  // variable is set. Tests that expect paths under root_ therefore rely on the data directory
  // being looked up on use, not in the bridge's constructor.
  void SetUp() override {
    // The seed does not change between the tests of one pass, so they share this path; the removal
    // in TearDown gives the next test an empty directory.
    root_ = std::filesystem::temp_directory_path() /
            ("korva-page-bridge-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(root_);
    env_.set(test::kDataHomeVariable, platform::path_to_utf8(root_));
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Sends one message and drives the executor until the reply arrives, which covers commands that
  // answer at once and those that finish later. The lambdas may capture reply by reference because
  // this method does not return before the reply is set.
  nlohmann::json call(const std::string& message, std::string_view document = "korva://app/index.html") {
    // An optional keeps "no reply yet" apart from a reply that is empty text.
    std::optional<std::string> reply;
    bridge_.handle_message(message, document, [&reply](std::string text) { reply = std::move(text); });
    executor_.run_until([&reply] { return reply.has_value(); });
    return nlohmann::json::parse(*reply);
  }

  // The message as the top frame's script sends it: with the key written into that script.
  std::string from_top_frame(const std::string& message) {
    // This throws on text that is not JSON, so a malformed message has to go to call() directly.
    auto parsed = nlohmann::json::parse(message);
    // Any key already in the message is overwritten, so a test of a wrong key must not pass
    // through here.
    parsed["key"] = key_in_script(bridge_);
    return parsed.dump();
  }

  // Takes the text between the marker and the next single quote. If the script no longer holds the
  // marker the result is empty, which the length check in ScriptCarriesAFreshKeyPerBridge catches.
  static std::string key_in_script(const PageBridge& bridge) {
    const std::string script = bridge.page_script();
    const std::string marker = "const key = '";
    const auto at = script.find(marker);
    if (at == std::string::npos) return {};
    const auto start = at + marker.size();
    return script.substr(start, script.find('\'', start) - start);
  }

  std::filesystem::path root_;
  test::ScopedEnv env_;
  // Declaration order matters from here on: app_ is built on executor_, and bridge_ on app_ and
  // both fakes. Members are destroyed in reverse, so the bridge goes before the objects it was
  // given.
  app::ThreadExecutor executor_;
  app::AppHandle app_{executor_};
  FakeUpdater updater_;
  FakeAttention attention_;
  PageBridge bridge_{app_, updater_, attention_, std::string(kApp)};
};

TEST_F(PageBridgeTest, ScriptCarriesAFreshKeyPerBridge) {
  const std::string key = key_in_script(bridge_);
  EXPECT_EQ(key.size(), 32U);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  // A placeholder left in the script would mean that the key was not filled in everywhere.
  EXPECT_EQ(bridge_.page_script().find(kBridgeKeyPlaceholder), std::string::npos);
  FakeUpdater other_updater;
  const PageBridge other(app_, other_updater, attention_, std::string(kApp));
  EXPECT_NE(key_in_script(other), key);
  // Another window's key is no key here.
  auto message = nlohmann::json{{"name", "launcher_log_path"}, {"key", key_in_script(other)}}.dump();
  // The other bridge's key has the right form, so this shows that the value itself is compared and
  // not just its shape.
  EXPECT_EQ(call(message), rejected("refused", kOtherFrameText));
}

TEST_F(PageBridgeTest, TopFrameReachesTheNativeCommands) {
  const auto expected =
      nlohmann::json{{"ok", true}, {"value", (root_ / "com.korva.launcher" / "logs" / "korva-launcher.log").string()}};
  // The unknown argument "extra" is ignored rather than refused.
  EXPECT_EQ(call(from_top_frame(R"({"name":"launcher_log_path","args":{"extra":1}})")), expected);
  // An origin named in the message is not the bridge's concern either way.
  EXPECT_EQ(call(from_top_frame(R"({"name":"launcher_log_path","origin":"null"})")), expected);
}

// Each row pairs a message with the document it claims to come from. The rows separate the checks:
// a foreign document is refused even with the right key, the app's document is refused without it,
// and only a call that passes both gets an answer about its command name or arguments.
TEST_F(PageBridgeTest, RejectionsAreClearTexts) {
  const struct {
    const char* message;
    bool with_key;
    const char* document;
    const char* error;
    // Rows that leave out the last field get "refused"; the others name their code.
    const char* code = "refused";
  } cases[] = {
      {R"({"name":"no_such_command"})", true, "korva://app/", "command no_such_command not found", "unknown_command"},
      {R"({"name":"Launcher_Log_Path"})", true, "korva://app/", "command Launcher_Log_Path not found",
       "unknown_command"},
      {R"({"name":"launch_korva","args":{}})", true, "korva://app/", "command launch_korva missing required key args",
       "invalid_args"},
      // A sub-frame (a sandboxed srcdoc frame, origin "null") naming the app's origin has no key.
      {R"({"name":"launcher_log_path","origin":"korva://app"})", false, "korva://app/",
       "calls from other frames are not allowed"},
      {R"({"name":"updater:check","origin":"korva://app"})", false, "korva://app/",
       "calls from other frames are not allowed"},
      {R"({"name":"launcher_log_path","key":"00000000000000000000000000000000"})", false, "korva://app/",
       "calls from other frames are not allowed"},
      {R"({"name":"launcher_log_path","key":7})", false, "korva://app/", "calls from other frames are not allowed"},
      {R"({"name":"launcher_log_path","key":""})", false, "korva://app/", "calls from other frames are not allowed"},
      // The top document's origin comes from the window, key or no key.
      {R"({"name":"launcher_log_path"})", true, "https://evil.example/page",
       "calls from https://evil.example are not allowed"},
      {R"({"name":"launcher_log_path"})", true, "korva://app.evil/", "calls from korva://app.evil are not allowed"},
      {R"({"name":"launcher_log_path"})", true, "about:srcdoc", "calls from an unknown origin are not allowed"},
      {"not json", false, "korva://app/", "malformed bridge message", "invalid_args"},
      // The attention request is held to the same origin and key as everything else.
      {R"({"name":"attention:request","args":{"kind":"match","title":"t","body":""}})", true, "https://evil.example/",
       "calls from https://evil.example are not allowed"},
      {R"({"name":"attention:request","args":{"kind":"match","title":"t","body":""}})", true, "about:srcdoc",
       "calls from an unknown origin are not allowed"},
      {R"({"name":"attention:request","args":{"kind":"match","title":"t","body":""}})", false, "korva://app/",
       "calls from other frames are not allowed"},
      {R"({"name":"attention:request","args":{"kind":"match","title":"t","body":""},"key":"0"})", false, "korva://app/",
       "calls from other frames are not allowed"},
  };
  for (const auto& [message, with_key, document, error, code] : cases) {
    // Rows that bring their own wrong key, such as 7, set with_key to false so that their text is
    // sent unchanged.
    const std::string text = with_key ? from_top_frame(message) : message;
    EXPECT_EQ(call(text, document), rejected(code, error)) << message << " @ " << document;
  }
  // The reply alone could not show a command that ran and was refused afterwards; the empty
  // recorders prove that updater:check and attention:request stopped before their ports.
  EXPECT_TRUE(updater_.calls.empty());
  EXPECT_TRUE(attention_.alerts.empty());
}

TEST_F(PageBridgeTest, UpdaterNamesReachTheUpdaterOnly) {
  EXPECT_EQ(call(from_top_frame(R"({"name":"updater:check"})")), (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(call(from_top_frame(R"({"name":"updater:download_and_install"})")),
            rejected("failed", "no update is available"));
  // The exact list proves that each call reached its own operation once and in order.
  EXPECT_EQ(updater_.calls, (std::vector<std::string>{"check", "install"}));
  // "install" is just the fake's label for download_and_install, not a name the page can call.
  EXPECT_EQ(call(from_top_frame(R"({"name":"updater:install"})")),
            rejected("unknown_command", "command updater:install not found"));
}

// Each name is tried with the key from a foreign document, then without the key from the app's
// document, so either check alone must be enough to refuse it.
TEST_F(PageBridgeTest, GameFileNamesAreCheckedLikeEveryOtherCall) {
  for (const char* name : {"downloads:pause", "downloads:cancel", "downloads:verify", "downloads:repair",
                           "folders:open_logs", "folders:open_game"}) {
    const std::string message = nlohmann::json{{"name", name}}.dump();
    EXPECT_EQ(call(from_top_frame(message), "https://evil.example/"),
              rejected("refused", "calls from https://evil.example are not allowed"))
        << name;
    EXPECT_EQ(call(message), rejected("refused", kOtherFrameText)) << name;
  }
  // From the window they answer: with no install running a pause or cancel does nothing, and with no
  // game installed there is no record to verify against.
  EXPECT_EQ(call(from_top_frame(R"({"name":"downloads:pause"})")), (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(call(from_top_frame(R"({"name":"downloads:cancel"})")), (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(
      call(from_top_frame(R"({"name":"downloads:verify"})")),
      nlohmann::json::parse(
          R"({"ok": true, "value": {"recorded": false, "files": 0, "missing": [], "changed": [], "extra": []}})"));
  // The error text shows the path in its display form, so the expected text is built with the same
  // function instead of root_.string().
  const std::string game = platform::display_path(root_ / "com.korva.launcher" / "game");
  // The fresh root_ has no game folder, so the call runs as far as the existence check and answers
  // not_found.
  EXPECT_EQ(call(from_top_frame(R"({"name":"folders:open_game"})")),
            rejected("not_found", "Folder " + game + " does not exist yet"));
  // Command names are matched by exact case.
  EXPECT_EQ(call(from_top_frame(R"({"name":"downloads:Verify"})")),
            rejected("unknown_command", "command downloads:Verify not found"));
}

TEST_F(PageBridgeTest, AttentionRequestsReachTheWindowWhenWellFormed) {
  EXPECT_EQ(call(from_top_frame(R"({"name":"attention:request","args":{"kind":"match","title":"Match found",)"
                                R"("body":"Ranked Duel \u00e9"}})")),
            (nlohmann::json{{"ok", true}, {"value", {{"shown", true}}}}));
  EXPECT_EQ(attention_.alerts, (std::vector<std::string>{"match|Match found|Ranked Duel \xc3\xa9"}));

  const auto args = [](nlohmann::json changes) {
    nlohmann::json alert = {{"kind", "message"}, {"title", "Ada"}, {"body", "hi"}};
    // In a merge patch a null removes the member. A row with {"title", nullptr} therefore tests an
    // alert without a title, not one whose title is null.
    alert.merge_patch(changes);
    return alert;
  };
  const std::string longest_title(kAttentionTitleLimit, 'x');
  // Two bytes each, so the limit counts characters, not bytes.
  std::string longest_body;
  for (std::size_t i = 0; i < kAttentionBodyLimit; ++i) longest_body += "\xc3\xa9";
  // These are the edges of what is accepted: an empty body, an unknown extra member, and both
  // texts at exactly their limits.
  for (const auto& fine : {args({{"kind", "lobby"}, {"body", ""}}), args({{"kind", "install"}, {"extra", 1}}),
                           args({{"title", longest_title}, {"body", longest_body}})}) {
    EXPECT_EQ(call(from_top_frame(nlohmann::json{{"name", "attention:request"}, {"args", fine}}.dump()))["ok"], true)
        << fine.dump();
  }
  // One alert from the first call and three from the loop.
  EXPECT_EQ(attention_.alerts.size(), 4U);
  // Longer text is cut with an ellipsis, never refused: a long message still calls the player back.
  EXPECT_EQ(
      call(from_top_frame(nlohmann::json{{"name", "attention:request"},
                                         {"args", args({{"title", longest_title + "x"}, {"body", longest_body + "y"}})}}
                              .dump()))["ok"],
      true);
  std::string cut_body;
  // The ellipsis counts towards the limit, so one character less of the text is kept: with a limit
  // of 5, six characters become four and the ellipsis. Writing i + 1 avoids subtracting from an
  // unsigned limit.
  for (std::size_t i = 0; i + 1 < kAttentionBodyLimit; ++i) cut_body += "\xc3\xa9";
  EXPECT_EQ(attention_.alerts.back(),
            "message|" + std::string(kAttentionTitleLimit - 1, 'x') + "\xE2\x80\xA6|" + cut_body + "\xE2\x80\xA6");

  // Apart from the two rows with a bare array or object, each row spoils one member of a good
  // alert, so its error can come from that member alone. The braces around "hi" make a JSON array,
  // not a string.
  const struct {
    nlohmann::json args;
    const char* error;
  } refused[] = {
      {nlohmann::json::array(), "attention arguments must be an object"},
      {nlohmann::json::object(), "attention kind must be one of match, lobby, message, install"},
      {args({{"kind", "Match"}}), "attention kind must be one of match, lobby, message, install"},
      {args({{"kind", "game"}}), "attention kind must be one of match, lobby, message, install"},
      {args({{"kind", 1}}), "attention kind must be one of match, lobby, message, install"},
      {args({{"title", nullptr}}), "attention title must be a string"},
      {args({{"title", 5}}), "attention title must be a string"},
      {args({{"title", ""}}), "attention title must not be empty"},
      {args({{"body", nullptr}}), "attention body must be a string"},
      {args({{"body", {"hi"}}}), "attention body must be a string"},
  };
  for (const auto& [bad, error] : refused) {
    EXPECT_EQ(call(from_top_frame(nlohmann::json{{"name", "attention:request"}, {"args", bad}}.dump())),
              rejected("invalid_args", error))
        << bad.dump();
  }
  EXPECT_EQ(attention_.alerts.size(), 5U) << "a refused alert never reaches the window";
  // Only the exact name is the attention request.
  EXPECT_EQ(call(from_top_frame(R"({"name":"attention","args":{"kind":"match","title":"t","body":""}})")),
            rejected("unknown_command", "command attention not found"));
}

// The callback's result decides "shown", which goes both to the caller and into the log. An alert
// that was not shown is still a success and still gets its line.
TEST(AttentionBridgeTest, RecordsEachAlertAsOneJsonLineWhenTheSeamIsSet) {
  const auto log = std::filesystem::temp_directory_path() /
                   ("korva-attention-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".log");
  // Both requests add to the same file, so a leftover from an earlier run could put lines ahead of
  // the expected ones.
  std::filesystem::remove(log);
  // The callback captures this by reference, so changing it between the requests changes what the
  // second one reports.
  bool in_front = false;
  std::vector<std::string> raised;
  AttentionBridge bridge(
      [&](const AttentionAlert& alert) {
        raised.push_back(alert.title);
        return !in_front;
      },
      log);
  // The quotes and the line break in the body must be escaped in the log, or one record would
  // spread over two lines.
  EXPECT_EQ(bridge.request({"match", "Match found", "Ranked \"Duel\"\n"}), nlohmann::ordered_json({{"shown", true}}));
  in_front = true;
  EXPECT_EQ(bridge.request({"message", "Ada", ""}), nlohmann::ordered_json({{"shown", false}}));
  EXPECT_EQ(raised, (std::vector<std::string>{"Match found", "Ada"}));
  // Read and closed before the removal below: Windows refuses to remove a file that is still open.
  const std::string text = test::read_file(log);
  EXPECT_EQ(text,
            "{\"kind\":\"match\",\"title\":\"Match found\",\"body\":\"Ranked \\\"Duel\\\"\\n\",\"shown\":true}\n"
            "{\"kind\":\"message\",\"title\":\"Ada\",\"body\":\"\",\"shown\":false}\n");
  std::filesystem::remove(log);

  // A record that cannot be written is an error, not a silent success; without the seam nothing is written.
  AttentionBridge unwritable([](const AttentionAlert&) { return true; }, log / "no-such-dir" / "x.log");
  const auto failed = unwritable.request({"install", "Korva installed", ""});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().text.starts_with("attention log ")) << failed.error();
  // An empty path turns recording off, so the request depends on the callback alone.
  AttentionBridge unrecorded([](const AttentionAlert&) { return true; }, {});
  EXPECT_TRUE(unrecorded.request({"lobby", "Lobby launched", ""}));
}

}  // namespace
}  // namespace korva::host
