
/*
 * Drives the command dispatcher the way a page would, by name and JSON arguments, and compares
 * exact error texts and codes. The fixture's helper turns the callback-style dispatch into a plain
 * call by running the executor until an answer arrives. Other tests check the threading of worker
 * commands, the JSON depth limit and the contents of the command table. The command-line program
 * is run as a separate process, with its output read back from files, to show that it reports the
 * same table and the same failures.
 */
#include <cstdlib>
#include <string>
#include <thread>

#include "bridge/dispatch.hpp"
#include "bridge/json_text.hpp"
#include "support/temp_env.hpp"

namespace korva::bridge {
namespace {

using nlohmann::json;
using test::TempDataTest;

// Adds a synchronous call and a complete argument object to the inherited temporary data folder,
// application handle and executor.
class DispatchTest : public TempDataTest {
 protected:
  // Commands may answer later from a worker, so the executor is run until the callback has filled
  // outcome. The callback holds a reference to this local, which is why the method must not return
  // before the answer.
  CommandResult call(std::string_view name, const json& args) {
    std::optional<CommandResult> outcome;
    dispatch(app_, name, args, [&outcome](CommandResult result) { outcome = std::move(result); });
    executor_.run_until([&outcome] { return outcome.has_value(); });
    return *outcome;
  }
  static json launch_args() {
    // Complete launch arguments without the optional reportUrl. Tests copy this and change one
    // field, so a rejection can be traced to that field.
    return {{"mode", "korva"}, {"role", "client"}, {"matchId", "m"},         {"authToken", "t"},  {"server", "h:1"},
            {"team", "1"},     {"faction", "2"},   {"matchFactions", "2,3"}, {"displayName", "A"}};
  }
};

TEST_F(DispatchTest, RejectionTexts) {
  auto without_mode = launch_args();
  without_mode.erase("mode");
  auto numeric_team = launch_args();
  numeric_team["team"] = 5;
  auto null_report = launch_args();
  null_report["reportUrl"] = nullptr;
  auto nul_name = launch_args();
  // The explicit length of 8 keeps the NUL and the text after it; building the string from the
  // literal alone would stop at "Ann".
  nul_name["displayName"] = std::string("Ann\0 Lee", 8);
  const json nul_token = {{"matchId", "m"},
                          {"authToken", std::string("t\0", 2)},
                          {"playerFaction", "1"},
                          {"enemyFaction", "2"},
                          {"displayName", "A"}};
  const json artifact = {{"platform", "windows"}, {"kind", "game"}, {"url", "http://127.0.0.1:1/g"}, {"sha256", "0"}};
  json nul_url = {{"gameVersion", "1"}, {"artifacts", json::array({artifact})}};
  // 20 characters of URL, the NUL and "junk" make 25. The part before the NUL is a well-formed
  // URL, so the NUL itself has to cause the rejection.
  nul_url["artifacts"][0]["url"] = std::string("http://127.0.0.1:1/g\0junk", 25);
  json nul_chunk = {{"gameVersion", "1"}, {"artifacts", json::array({artifact})}};
  // The NUL is the tenth and last character here, so a NUL at the very end must be refused as
  // well. The bad URL sits one level deeper, which the expected text shows as
  // artifacts[0].chunks[0].url.
  nul_chunk["artifacts"][0]["chunks"] =
      json::array({{{"index", 0}, {"url", std::string("http://x/\0", 10)}, {"sha256", "0"}}});
  struct Case {
    std::string name;
    json args;
    std::string text;
  };
  // The rows go from the outside in: the argument key is absent, a field is missing or has the
  // wrong type, a value holds a NUL, the command name is unknown. An array instead of an object,
  // or the key "arg" for "args", counts as a missing key. Names are case-sensitive, so
  // Launch_korva is not found even with valid arguments.
  const std::vector<Case> cases = {
      {"launch_korva", json::object(), "command launch_korva missing required key args"},
      {"launch_korva", json::array(), "command launch_korva missing required key args"},
      {"launch_singleplayer", {{"arg", {}}}, "command launch_singleplayer missing required key args"},
      {"install_game_update", json::object(), "command install_game_update missing required key manifest"},
      {"launch_korva",
       {{"args", without_mode}},
       "invalid args `args` for command `launch_korva`: missing field `mode`"},
      {"launch_korva",
       {{"args", numeric_team}},
       "invalid args `args` for command `launch_korva`: invalid type: integer `5`, expected a string"},
      {"launch_korva",
       {{"args", null_report}},
       "invalid args `args` for command `launch_korva`: invalid type: null, expected a string"},
      {"launch_korva",
       {{"args", "text"}},
       "invalid args `args` for command `launch_korva`: invalid type: string \"text\", expected struct LaunchArgs"},
      {"launch_singleplayer",
       {{"args", {{"matchId", "m"}}}},
       "invalid args `args` for command `launch_singleplayer`: missing field `authToken`"},
      {"launch_korva",
       {{"args", nul_name}},
       "invalid args `args` for command `launch_korva`: invalid value: field `displayName` contains a NUL character"},
      {"launch_singleplayer",
       {{"args", nul_token}},
       "invalid args `args` for command `launch_singleplayer`: invalid value: field `authToken` contains a NUL "
       "character"},
      {"install_game_update",
       {{"manifest", nul_url}},
       "invalid args `manifest` for command `install_game_update`: artifacts[0].url: invalid value: a URL cannot "
       "contain a NUL character"},
      {"install_game_update",
       {{"manifest", nul_chunk}},
       "invalid args `manifest` for command `install_game_update`: artifacts[0].chunks[0].url: invalid value: a URL "
       "cannot contain a NUL character"},
      {"Launch_korva", {{"args", launch_args()}}, "command Launch_korva not found"},
      {"open_shell", json::object(), "command open_shell not found"},
  };
  for (const auto& [name, args, text] : cases) {
    const auto result = call(name, args);
    ASSERT_FALSE(result) << name << " " << args.dump();
    EXPECT_EQ(result.error().text, text) << args.dump();
    // The expected code follows from the text: the rows ending in "not found" are unknown commands
    // and the others are invalid arguments.
    EXPECT_EQ(result.error().code, text.ends_with("not found") ? ErrorCode::unknown_command : ErrorCode::invalid_args)
        << text;
  }
  // Decoding failures never reach the command, so nothing is logged.
  EXPECT_FALSE(std::filesystem::exists(logs_dir() / "korva-launcher.log"));
}

TEST_F(DispatchTest, LogPathIgnoresExtraKeys) {
  // This command has no argument key, so even an "args" value of the wrong type is not decoded and
  // cannot cause a rejection.
  const auto result = call("launcher_log_path", {{"extra", 1}, {"args", "x"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, json((logs_dir() / "korva-launcher.log").string()));
}

TEST_F(DispatchTest, WorkerCommandsAnswerOnTheUiThread) {
  // Stays empty until the callback runs, so the final comparison also fails if no thread was
  // recorded.
  std::optional<std::thread::id> answered_on;
  bool done = false;
  // A version that cannot name a folder is refused on the worker before anything is written.
  const json manifest = {{"gameVersion", "../escape"}, {"artifacts", json::array()}};
  // The callback writes to locals by reference; the run_until below keeps them in scope until it
  // has fired.
  dispatch(app_, "install_game_update", {{"manifest", manifest}}, [&](CommandResult) {
    answered_on = std::this_thread::get_id();
    done = true;
  });
  EXPECT_FALSE(done);  // never answered inline: the work runs on a worker
  executor_.run_until([&done] { return done; });
  EXPECT_EQ(answered_on, std::this_thread::get_id());
}

TEST(JsonTextTest, NestingBeyondTheLimitIsADecodeError) {
  // Builds brackets nested to the given depth: nested(3) is [[[]]].
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
  };
  // The limit is inclusive: 64 levels parse and 65 are refused.
  EXPECT_TRUE(parse_json_text(nested(kMaxJsonDepth)));
  const auto deeper = parse_json_text(nested(kMaxJsonDepth + 1));
  ASSERT_FALSE(deeper);
  EXPECT_EQ(deeper.error(), "JSON nested deeper than 64 levels");
  // Objects count towards the depth like arrays. This text has three nested objects, one more than
  // the limit of 2 passed here; the scalar 1 is no level of its own, or the next limit up would
  // matter too.
  const auto objects = parse_json_text(R"({"a":{"b":{"c":1}}})", 2);
  ASSERT_FALSE(objects);
  EXPECT_EQ(objects.error(), "JSON nested deeper than 2 levels");
  const auto broken = parse_json_text("{\"a\":");
  ASSERT_FALSE(broken);
  // Malformed text is a different failure from excessive depth. Just a fragment is compared
  // because the rest of the message is the parser's own wording.
  EXPECT_NE(broken.error().find("parse error"), std::string::npos) << broken.error();
}

TEST_F(DispatchTest, TheCliRefusesDeepArgumentsWithoutCrashing) {
  // Far beyond the limit, so a parser that recursed once per bracket could exhaust the stack
  // before it reported anything.
  const std::string depth(100000, '[');
  const std::string closing(100000, ']');
  // One deep value sits under a key its command ignores and the other inside a manifest. Both must
  // fail alike, because the depth is checked while the text is parsed, before any command looks at
  // it.
  const struct {
    const char* command;
    std::string args;
  } cases[] = {
      {"launcher_log_path", "{\"args\":" + depth + closing + "}"},
      {"install_game_update",
       R"({"manifest":{"gameVersion":"1","artifacts":[],"launcherVersion":)" + depth + closing + "}}"},
  };
  for (const auto& [command, args] : cases) {
    const auto input = root_ / "deep.json";
    const auto errors = root_ / "errors.txt";
    // The text goes through a file redirected to the program's input, since 200,000 brackets may
    // exceed what a shell command line can hold.
    test::write_file(input, args);
    const std::string line =
        test::redirected_command(KORVA_TEST_BRIDGE_CLI, std::string(command) + " -", input, root_ / "out.txt", errors);
    // Exit status 1 is the program's ordinary failure; a crash would give a different status and
    // leave the error text below missing.
    EXPECT_EQ(test::run_shell(line), 1) << command;
    std::string text = test::read_file(errors);
    std::erase(text, '\r');  // a Windows console program ends its lines in CR LF
    EXPECT_EQ(text, "invalid JSON argument object: JSON nested deeper than 64 levels\n") << command;
  }
}

// Every row is reached by name: the page's rows answer (or refuse their missing arguments), the host's
// rows refuse outside the window, and a table with host bodies bound reaches them.
TEST_F(DispatchTest, EveryRowOfTheTableDispatches) {
  for (const auto& row : command_table().rows()) {
    // The limit's row reads its one field from the object itself.
    const json args = row.name == "downloads:set_limit" ? json{{"bytesPerSecond", 0}} : json::object();
    const auto result = call(row.name, args);
    // Host-only is tested first because it wins over a missing argument: such a row must answer
    // host_only whatever it was given.
    if (row.host_only) {
      ASSERT_FALSE(result) << row.name;
      EXPECT_EQ(result.error().code, ErrorCode::host_only) << row.name;
      EXPECT_EQ(result.error().text, std::string(row.name) + " is answered only in the launcher window");
    } else if (!row.argument_key.empty()) {
      // The empty object lacks the row's key, so decoding refuses it and the command's real work
      // does not start.
      ASSERT_FALSE(result) << row.name;
      EXPECT_EQ(result.error().code, ErrorCode::invalid_args) << row.name;
    } else {
      EXPECT_TRUE(result) << row.name << ": " << result.error();
    }
  }

  // The bodies are bound on a local table, so the host rows of command_table() keep refusing in
  // the other tests.
  CommandTable table = CommandTable::standard();
  std::vector<std::string> reached;
  for (const auto& row : command_table().rows()) {
    if (!row.host_only) continue;
    // A binding works in two steps: the outer function decodes the arguments and may return an
    // error text, and the body it returns does the work later. The body therefore owns copies of
    // name and value, while reached is shared by reference and must outlive the table's use.
    table.bind(row.name, [&reached, name = std::string(row.name)](const app::AppHandle&, const json& value) {
      return std::expected<CommandBody, std::string>([&reached, name, value]() -> CommandResult {
        reached.push_back(name + " " + value.dump());
        return nlohmann::ordered_json(name);
      });
    });
  }
  for (const auto& row : table.rows()) {
    if (!row.host_only) continue;
    std::optional<CommandResult> outcome;
    dispatch(table, app_, row.name, {{"kind", "match"}}, [&outcome](CommandResult result) { outcome = result; });
    executor_.run_until([&outcome] { return outcome.has_value(); });
    ASSERT_TRUE(*outcome) << row.name << ": " << outcome->error();
    // The first star opens the optional and the second the result. Each bound body returns its own
    // name, which shows that the row reached its own binding and not a neighbour's.
    EXPECT_EQ(**outcome, row.name);
  }
  // A row without an argument key reads the argument object itself.
  EXPECT_EQ(reached, (std::vector<std::string>{
                         R"(updater:check {"kind":"match"})", R"(updater:download_and_install {"kind":"match"})",
                         R"(attention:request {"kind":"match"})", R"(folders:open_logs {"kind":"match"})",
                         R"(folders:open_game {"kind":"match"})", R"(session:keyring {"kind":"match"})"}));
}

TEST(CommandTable, NamesEveryRowOnceWithItsThreadAndHost) {
  const auto printed = command_table().to_json();
  std::vector<std::string> names;
  for (const auto& row : printed) names.push_back(row["name"].get<std::string>());
  // The order is part of the check, and the indexes used below depend on it: 3 is
  // launcher_log_path and 12 is attention:request. A row added in the middle shifts them.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "install_game_update", "launch_korva", "launch_singleplayer", "launcher_log_path",
                       "downloads:pause", "downloads:cancel", "downloads:set_limit", "downloads:verify",
                       "downloads:repair", "verify_game_files", "updater:check", "updater:download_and_install",
                       "attention:request", "folders:open_logs", "folders:open_game", "session:keyring"}));
  EXPECT_EQ(printed[0],
            nlohmann::ordered_json::parse(
                R"({"name":"install_game_update","argumentKey":"manifest","thread":"worker","host":false})"));
  // A command without an argument key prints null rather than leaving the field out.
  EXPECT_EQ(printed[3]["argumentKey"], nullptr);
  EXPECT_EQ(printed[12], nlohmann::ordered_json::parse(
                             R"({"name":"attention:request","argumentKey":null,"thread":"ui","host":true})"));
  EXPECT_EQ(command_table().find("Launch_korva"), nullptr);
}

// What korva-bridge prints: every row for --commands; a failure's text on stderr and {code, text} on stdout.
TEST_F(DispatchTest, TheCliListsEveryRowAndPrintsFailuresWithTheirCodes) {
  const auto out = root_ / "out.txt";
  const auto errors = root_ / "errors.txt";
  const auto none = root_ / "none.txt";
  test::write_file(none, "");
  // All runs share the same output files, so each must be read before the next run. The input is
  // an empty file, which keeps the program from waiting on the test's own input.
  const auto run = [&](const std::string& words) {
    return test::run_shell(test::redirected_command(KORVA_TEST_BRIDGE_CLI, words, none, out, errors));
  };
  ASSERT_EQ(run("--commands"), 0);
  // Converting the ordered table to plain json makes the comparison ignore the order of keys
  // within a row, but not the order of the rows.
  EXPECT_EQ(json::parse(test::read_file(out)), json(command_table().to_json()));

  const struct {
    const char* words;
    const char* code;
    const char* text;
  } cases[] = {
      {"no_such_command", "unknown_command", "command no_such_command not found"},
      {"launch_korva", "invalid_args", "command launch_korva missing required key args"},
      {"folders:open_game", "host_only", "folders:open_game is answered only in the launcher window"},
  };
  for (const auto& [words, code, text] : cases) {
    EXPECT_EQ(run(words), 1) << words;
    // Parsing the whole file also proves that nothing but one JSON value was printed on standard
    // output.
    EXPECT_EQ(json::parse(test::read_file(out)), (json{{"code", code}, {"text", text}})) << words;
    std::string shown = test::read_file(errors);
    std::erase(shown, '\r');
    EXPECT_EQ(shown, std::string(text) + "\n") << words;
  }
}

}  // namespace
}  // namespace korva::bridge
