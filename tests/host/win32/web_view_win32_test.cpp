// The WebView2 window against a stand-in runtime, under Wine: what the host asks of the runtime, what
// it serves, which page messages it answers, where navigations go, and the calls for attention.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>

#include "bridge/commands.hpp"
#include "bridge/install_command.hpp"
#include "fake_webview2.hpp"
#include "host/attention.hpp"
#include "host/page_bridge.hpp"
#include "host/updater_port.hpp"
#include "platform/utf8.hpp"
#include "support/temp_env.hpp"

namespace korva::host::win32 {
namespace {

// Served as the bodies of the two assets, then compared byte for byte with what the runtime was
// handed.
constexpr std::string_view kIndex = "<!doctype html><title>Korva</title><script src=\"/assets/app.js\"></script>";
constexpr std::string_view kScript = "console.log('korva');";

// Answers without any network or installer: a check succeeds with null and an install fails with
// plain text.
class NoUpdates final : public UpdaterPort {
 public:
  bridge::CommandResult check() override { return nlohmann::json(nullptr); }
  bridge::CommandResult download_and_install() override {
    return std::unexpected(std::string("no update is available"));
  }
};

// Gets the path alone, without scheme or host. Its error text goes on to be the body of the 404,
// so "/no-such-file.png" ends up as "no asset /no-such-file.png".
std::expected<ServedAsset, std::string> serve(std::string_view path) {
  if (path == "/index.html") return ServedAsset{"/index.html", "text/html; charset=utf-8", std::string(kIndex)};
  if (path == "/assets/app.js") return ServedAsset{"/assets/app.js", "text/javascript", std::string(kScript)};
  return std::unexpected("no asset " + std::string(path));
}

// Takes what stands between the marker and the next single quote, so a script holding const key =
// 'abc' gives abc. The marker has to match the wording of the bridge script.
std::string key_in(const std::string& script) {
  const std::string marker = "const key = '";
  const auto at = script.find(marker) + marker.size();
  return script.substr(at, script.find('\'', at) - at);
}

// The call is serialised twice: once by itself, then as a string inside the outer object. That
// leaves the id readable without parsing the call, and posted() undoes the same nesting for
// replies.
std::string envelope(std::uint64_t id, const nlohmann::json& call) {
  return nlohmann::json{{"id", id}, {"message", call.dump()}}.dump();
}

// Matches on the start of a line, so "notify match" is found whatever detail the trace adds after
// it.
bool has(const std::vector<std::string>& lines, std::string_view wanted) {
  return std::ranges::any_of(lines, [wanted](const std::string& line) { return line.starts_with(wanted); });
}

// One window over the stand-in runtime, with the real page bridge behind it.
class WebView2WindowTest : public test::TempDataTest {
 protected:
  // The runtime is reset before the backend is made, and init() is left to each test, so a test
  // can first change how the runtime behaves.
  void SetUp() override {
    TempDataTest::SetUp();
    entries_ = fake::start();
    Win32BackendOptions options;
    // The loader keeps its own copy of the entry points and hands out the same ones at each call.
    options.load = [entries = entries_] { return std::expected<WebView2Entries, std::string>(entries); };
    options.trace = [this](std::string_view line) { traces_.emplace_back(line); };
    options.failure_dialog = false;
    backend_ = make_webview2_backend(std::move(options));
  }

  // Wires the real page bridge to the window and enters the backend's loop. Call init() first, and
  // set on_loaded before this when the test has to act on the page: a successful run returns only
  // after the window has been closed from inside that callback.
  std::expected<void, std::string> run() {
    // The order matters: the page bridge is built from the app handle and the attention bridge, so
    // both optionals must already hold a value.
    app_.emplace(backend_->executor());
    attention_.emplace([this](const AttentionAlert& alert) { return backend_->request_attention(alert); },
                       std::filesystem::path());
    page_.emplace(*app_, updater_, *attention_, "korva://app");
    // The first pair of sizes is the opening client area and the second the smallest allowed, both
    // at 96 dpi.
    spec_.window = WindowConfig{"main", "Korva", 1280, 800, 960, 640};
    spec_.scheme = "korva";
    spec_.host = "app";
    spec_.bridge_script = page_->page_script();
    spec_.data_dir = root_ / "webview";
    // The key can be read only now, since it comes from the script the page bridge has just
    // produced.
    key_ = key_in(spec_.bridge_script);

    HostHooks hooks;
    hooks.serve = serve;
    hooks.on_message = [this](std::string_view message, std::string_view url, std::function<void(std::string)> reply) {
      // Notes each answer before passing it on, so answered_ also holds the ones the window then
      // declines to post. That is how the refusal of another origin can be checked.
      page_->handle_message(message, url, [this, reply](std::string text) {
        answered_.push_back(text);
        reply(std::move(text));
      });
    };
    hooks.open_external = [this](const std::string& url) { opened_.push_back(url); };
    return backend_->run(spec_, std::move(hooks));
  }

  // The replies the window posted back, by call number.
  [[nodiscard]] std::map<std::uint64_t, nlohmann::json> posted() const {
    // Keyed by call id, so replies may arrive in any order; a second reply to the same id would
    // replace the first.
    std::map<std::uint64_t, nlohmann::json> replies;
    for (const auto& text : fake::runtime().posted) {
      const auto message = nlohmann::json::parse(text);
      replies[message["id"].get<std::uint64_t>()] = nlohmann::json::parse(message["reply"].get<std::string>());
    }
    return replies;
  }

  // Runs `done` once `ready` holds, looking every 50 ms for at most 10 s.
  static void when(std::function<bool()> ready, std::function<void()> done, int tries = 200) {
    // Running out of tries still runs `done`, so the window closes and the expectations report
    // what is missing instead of the test hanging.
    if (ready() || tries == 0) {
      done();
      return;
    }
    // Looks again from the UI loop rather than sleeping, because the replies and traces being
    // waited for need that loop to keep turning.
    fake::later(50, [ready, done, tries] { when(ready, done, tries - 1); });
  }

  WebView2Entries entries_;
  // Members are destroyed in reverse order, so page_ goes before the bridge, handle and updater it
  // was built from, and the backend outlives the app handle made from its executor.
  std::unique_ptr<WebViewBackend> backend_;
  NoUpdates updater_;
  std::optional<app::AppHandle> app_;
  std::optional<AttentionBridge> attention_;
  std::optional<PageBridge> page_;
  WindowSpec spec_;
  std::string key_;
  std::vector<std::string> traces_;
  std::vector<std::string> opened_;
  // Holds the bridge's raw replies, without call ids, whether or not they reached the page.
  std::vector<std::string> answered_;
};

// Drives everything from on_loaded, on the UI thread while run() is looping, and checks the
// runtime's record once run() has returned. The callback captures locals by reference, which holds
// because run() ends before they go out of scope.
TEST_F(WebView2WindowTest, ServesTheAppAndAnswersOnlyItsTopDocument) {
  ASSERT_TRUE(backend_->init());
  // The per-user folder sits under a file, so no command can make a folder there and none opens a
  // folder window that would outlive the test; every command still answers.
  std::ofstream(root_ / "blocked") << "a file";
  env_.set(test::kDataHomeVariable, platform::path_to_utf8(root_ / "blocked" / "data"));
  const auto rows = bridge::command_table().rows();
  // Filled in by the callback, as the window no longer exists when the sizes are compared.
  SIZE client{};
  SIZE smallest{};
  UINT dpi = 0;
  std::optional<nlohmann::json> attention_reply;
  fake::runtime().on_loaded = [&] {
    const HWND window = fake::runtime().parent;
    dpi = ::GetDpiForWindow(window);
    RECT rect{};
    ::GetClientRect(window, &rect);
    client = SIZE{rect.right, rect.bottom};
    ::SetWindowPos(window, nullptr, 0, 0, 200, 200, SWP_NOMOVE | SWP_NOZORDER);
    ::GetClientRect(window, &rect);
    // The window was just asked to be 200 by 200, below its minimum, so this is the size it was
    // held to.
    smallest = SIZE{rect.right, rect.bottom};

    fake::request("korva://app/assets/app.js");
    fake::request("korva://app/no-such-file.png");
    fake::request("https://evil.example/x");

    // Each command of the table, as the top document's script sends it.
    std::uint64_t id = 1;
    // Ids count up from 1 in table order, so row i is answered under i + 1. The arguments are
    // empty, so a command may well fail; what counts is that it is reached and answers.
    for (const auto& row : rows) {
      fake::post_string(envelope(id++, {{"name", row.name}, {"args", nlohmann::json::object()}, {"key", key_}}));
    }
    // A frame's script never holds the key; a message that is no text or no envelope has no one to answer.
    fake::post_string(envelope(100, {{"name", "launcher_log_path"}, {"args", nlohmann::json::object()}}));
    fake::post_json_object();
    fake::post_string("not an envelope");
    // Whatever another origin's document sends is refused, and the answer never reaches it.
    fake::runtime().source = "https://evil.example/";
    // Carries the right key, so the document's origin is the only ground left for refusing it.
    fake::post_string(
        envelope(101, {{"name", "launcher_log_path"}, {"args", nlohmann::json::object()}, {"key", key_}}));
    // Pushed while the other origin's document is showing, so it must be dropped. The second push,
    // after the source is restored, is the one expected to run.
    backend_->push_event(bridge::kInstallProgressEvent, {{"downloaded", 1}});
    fake::runtime().source = "korva://app/index.html";
    backend_->push_event(bridge::kInstallProgressEvent, {{"downloaded", 2}});

    // The flags are "started by the user" and "inside a frame". Of these five, only the first
    // should open in the browser: the second was not started by the user, the third is no web
    // address, and the last two belong to frames.
    fake::navigate("https://example.com/news", true, false);
    fake::navigate("https://tracker.example/pixel", false, false);
    fake::navigate("file:///C:/Windows/win.ini", true, false);
    fake::navigate("https://ads.example/frame", false, true);
    fake::navigate("about:srcdoc", false, true);
    fake::open_new_window("javascript:alert(1)");
    fake::open_new_window("https://korva.example/patch-notes");

    // The player is elsewhere: the alert flashes the window and notifies.
    const HWND other = ::CreateWindowExW(0, L"STATIC", L"elsewhere", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                         nullptr, nullptr, nullptr, nullptr);
    ::SetForegroundWindow(other);
    fake::post_string(
        envelope(200, {{"name", bridge::kAttentionRequest},
                       {"args", {{"kind", "match"}, {"title", "Match found"}, {"body", "Accept within 20 s"}}},
                       {"key", key_}}));

    // A game runs while the player is elsewhere: the view steps back, and comes back when it ends.
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The game is this test program again, asked to list tests under a filter that matches none,
    // so it ends quickly by itself. The string is not const because CreateProcessW may write to
    // the command line it is given.
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_list_tests --gtest_filter=NoSuchTest";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION game{};
    // Started suspended so that it cannot exit before game_started has been given its process id;
    // it is resumed just after.
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                                 &startup, &game));
    backend_->game_started(game.dwProcessId);
    ::ResumeThread(game.hThread);
    ::CloseHandle(game.hThread);
    ::CloseHandle(game.hProcess);

    // Two more replies than rows: the keyless call 100 and the alert 200. Call 101 and the two
    // malformed messages get none. "came back" is awaited too, as it depends on the game's exit;
    // then the close message lets run() return.
    when([&] { return posted().size() >= rows.size() + 2 && has(traces_, "came back"); },
         [window, other] {
           ::DestroyWindow(other);
           ::PostMessageW(window, WM_CLOSE, 0, 0);
         });
  };
  const auto ran = run();
  ASSERT_TRUE(ran) << ran.error();
  const auto& seen = fake::runtime();

  // The window and its view.
  EXPECT_EQ(client.cx, ::MulDiv(1280, static_cast<int>(dpi), 96));
  // Sizes scale with the monitor: at 144 dpi, 800 becomes 800 * 144 / 96 = 1200.
  EXPECT_EQ(client.cy, ::MulDiv(800, static_cast<int>(dpi), 96));
  EXPECT_GE(smallest.cx, ::MulDiv(960, static_cast<int>(dpi), 96));
  EXPECT_GE(smallest.cy, ::MulDiv(640, static_cast<int>(dpi), 96));
  EXPECT_TRUE(seen.closed);
  EXPECT_EQ(seen.user_data_folder, (root_ / "webview").string());
  EXPECT_EQ(seen.target_version, KORVA_WEBVIEW2_TARGET_VERSION);
  ASSERT_EQ(seen.schemes.size(), 1U);
  EXPECT_EQ(seen.schemes[0].name, "korva");
  EXPECT_TRUE(seen.schemes[0].secure);
  EXPECT_TRUE(seen.schemes[0].authority);
  EXPECT_EQ(seen.schemes[0].allowed_origins, std::vector<std::string>{"korva://app"});
  // Compared as a whole map, so a setting that is added or left out fails here as well as a
  // changed value.
  EXPECT_EQ(seen.settings, (std::map<std::string, bool>{{"devtools", false},
                                                        {"status bar", false},
                                                        {"host objects", false},
                                                        {"web messages", true},
                                                        {"accelerator keys", false},
                                                        {"download handler", true}}));
  // The runtime still passes the host the request for the other origin, although this filter does
  // not cover it, so the host's own check of the address is exercised too.
  EXPECT_EQ(seen.filters, std::vector<std::string>{"korva://app/* all"});
  EXPECT_EQ(seen.document_script, spec_.bridge_script);

  // The page and its assets, with their types; nothing from another origin.
  ASSERT_EQ(seen.served.size(), 4U);
  const struct {
    const char* uri;
    int status;
    const char* headers;
    std::string_view body;
  } served[] = {
      {"korva://app/index.html", 200, "Content-Type: text/html; charset=utf-8", kIndex},
      {"korva://app/assets/app.js", 200, "Content-Type: text/javascript", kScript},
      {"korva://app/no-such-file.png", 404, "Content-Type: text/plain; charset=utf-8", "no asset /no-such-file.png"},
      {"https://evil.example/x", 404, "Content-Type: text/plain; charset=utf-8",
       "unknown address https://evil.example/x"},
  };
  for (std::size_t i = 0; i < std::size(served); ++i) {
    EXPECT_EQ(seen.served[i].uri, served[i].uri);
    EXPECT_EQ(seen.served[i].status, served[i].status) << served[i].uri;
    EXPECT_EQ(seen.served[i].headers, served[i].headers) << served[i].uri;
    EXPECT_EQ(seen.served[i].body, served[i].body) << served[i].uri;
  }

  // Every command answered, none as unknown or refused; the keyless call refused; the other origin never answered.
  const auto replies = posted();
  EXPECT_EQ(replies.size(), rows.size() + 2);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_TRUE(replies.contains(i + 1)) << rows[i].name;
    const auto& reply = replies.at(i + 1);
    // An ordinary failure is accepted. These three codes would mean that a command in the table
    // cannot be called from the page.
    if (reply["ok"] == false) {
      const std::string code = reply["error"]["code"];
      EXPECT_TRUE(code != "unknown_command" && code != "refused" && code != "host_only")
          << rows[i].name << " " << reply;
    }
  }
  ASSERT_TRUE(replies.contains(100));
  EXPECT_EQ(replies.at(100)["error"]["code"], "refused");
  EXPECT_EQ(replies.at(100)["error"]["text"], kOtherFrameText);
  EXPECT_FALSE(replies.contains(101));
  const nlohmann::json other_origin{
      {"ok", false}, {"error", {{"code", "refused"}, {"text", refused_origin_text("https://evil.example")}}}};
  // Shows that the refusal was produced, while the check on id 101 shows that it was not posted
  // back.
  EXPECT_TRUE(std::ranges::any_of(answered_, [&](const std::string& text) {
    return nlohmann::json::parse(text) == other_origin;
  })) << testing::PrintToString(answered_);
  ASSERT_TRUE(replies.contains(200));
  EXPECT_EQ(replies.at(200), (nlohmann::json{{"ok", true}, {"value", {{"shown", true}}}}));

  // Announcements reach the app's document only.
  ASSERT_EQ(seen.executed.size(), 1U);
  EXPECT_NE(seen.executed[0].find("install:progress"), std::string::npos);
  EXPECT_NE(seen.executed[0].find("\"downloaded\":2"), std::string::npos);

  // Nothing outside the app loads in the window; web links the player followed open in the browser.
  EXPECT_EQ(seen.navigations,
            (std::vector<std::string>{"allowed korva://app/index.html", "cancelled https://example.com/news",
                                      "cancelled https://tracker.example/pixel", "cancelled file:///C:/Windows/win.ini",
                                      "cancelled https://ads.example/frame", "allowed about:srcdoc"}));
  EXPECT_TRUE(seen.new_window_handled);
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.com/news", "https://korva.example/patch-notes"}));

  // The alert and the game's step back.
  EXPECT_TRUE(has(traces_, "flash"));
  EXPECT_TRUE(has(traces_, "notify match"));
  EXPECT_TRUE(has(traces_, "game watched"));
  EXPECT_TRUE(has(traces_, "stepped back"));
  EXPECT_TRUE(has(traces_, "came back"));
  // Order counts: low while the game runs, then normal once it has ended.
  EXPECT_EQ(seen.memory_levels, (std::vector<int>{COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW,
                                                  COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL}));
  EXPECT_TRUE(seen.visible);
}

// init() passes because the version query still succeeds; the failure comes up inside run(), which
// must return it rather than wait on a window with no view. E_ACCESSDENIED is the 0x80070005
// looked for in the text.
TEST_F(WebView2WindowTest, AWebViewThatCannotBeMadeEndsTheRunWithItsReason) {
  ASSERT_TRUE(backend_->init());
  fake::runtime().controller_result = E_ACCESSDENIED;
  const auto ran = run();
  ASSERT_FALSE(ran);
  EXPECT_TRUE(ran.error().starts_with("could not create the web view: ")) << ran.error();
  EXPECT_NE(ran.error().find("0x80070005"), std::string::npos) << ran.error();
}

TEST_F(WebView2WindowTest, NoRuntimeIsToldBeforeAnyWindow) {
  // Set before init(), which is where the missing runtime has to be noticed.
  fake::runtime().version_result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const auto ready = backend_->init();
  ASSERT_FALSE(ready);
  EXPECT_TRUE(ready.error().starts_with("the WebView2 runtime is not installed (")) << ready.error();
  const std::wstring told = start_failure_message(ready.error(), true);
  EXPECT_NE(told.find(L"Microsoft Edge WebView2 Runtime"), std::wstring::npos);
  EXPECT_NE(told.find(L"https://developer.microsoft.com/microsoft-edge/webview2/"), std::wstring::npos);
  // With the flag false, the message leaves out the advice about the runtime.
  EXPECT_EQ(start_failure_message("x", false).find(L"WebView2 Runtime"), std::wstring::npos);
}

}  // namespace
}  // namespace korva::host::win32
