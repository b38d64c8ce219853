#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows_command_line.hpp"

namespace korva {
namespace {

// How a Windows child splits its command line (CommandLineToArgvW and the C runtime since 2008):
// the program name runs to the first blank outside quotes, with no escapes; after it, 2n
// backslashes before a quote give n backslashes and the quote toggles quoting, 2n+1 give n and a
// literal quote, other backslashes are literal, and "" inside quotes is a literal quote.
std::vector<std::string> split_like_windows(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  std::string program;
  bool quoted = false;
  for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else {
      program.push_back(line[i]);
    }
  }
  out.push_back(program);
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return out;
    std::string argument;
    quoted = false;
    for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        argument.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          argument.push_back('"');
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          argument.push_back('"');
          ++i;
        } else {
          quoted = !quoted;
        }
      } else {
        argument.append(backslashes, '\\');
        if (i >= line.size()) break;
        if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
        argument.push_back(line[i]);
      }
    }
    out.push_back(argument);
  }
}

TEST(WindowsCommandLine, QuotesEachArgumentSoItSplitsBackExactly) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"\"", "\"\\\"\""},
      {"C:\\no spaces\\", "\"C:\\no spaces\\\\\""},  // a closing backslash is doubled
      {"C:\\dir\\", "C:\\dir\\"},                    // bare: backslashes stay literal
      {"a\\\"b", "\"a\\\\\\\"b\""},                  // backslash then quote
      {"\\\\server\\share dir", "\"\\\\server\\share dir\""},
      {"--flag=\"x y\"\\\\", "\"--flag=\\\"x y\\\"\\\\\\\\\""},
      {"café Spiele", "\"café Spiele\""},
      {"日本語", "日本語"},
      {"𝄞 \"clef\"\\", "\"𝄞 \\\"clef\\\"\\\\\""},
  };
  for (const auto& [argument, quoted] : cases) {
    EXPECT_EQ(platform::quote_windows_argument(argument), quoted) << argument;
    const auto line = platform::windows_command_line("C:\\Games\\Korva.exe", {argument});
    ASSERT_TRUE(line);
    EXPECT_EQ(split_like_windows(*line), (std::vector<std::string>{"C:\\Games\\Korva.exe", argument})) << *line;
  }
}

TEST(WindowsCommandLine, WholeVectorsRoundTrip) {
  const std::vector<std::vector<std::string>> vectors = {
      {},
      {"", "", ""},
      {"--locale", "de_DE", "--path", "C:\\Program Files\\Korva Games\\", "x"},
      {"\\", "\\\\", "\"\"", "\\\"", " ", "a\\\\b c"},
  };
  for (const char* program :
       {"C:\\Games\\Korva.exe", "C:\\Program Files\\Korva\\Korva.exe", "C:\\dir\\", "D:\\Spiele für alle\\Korva.exe"}) {
    for (const auto& arguments : vectors) {
      const auto line = platform::windows_command_line(program, arguments);
      ASSERT_TRUE(line);
      std::vector<std::string> expected{program};
      expected.insert(expected.end(), arguments.begin(), arguments.end());
      EXPECT_EQ(split_like_windows(*line), expected) << *line;
    }
  }
}

TEST(WindowsCommandLine, RefusesWhatNoCommandLineCanCarry) {
  EXPECT_FALSE(platform::windows_command_line("C:\\a\"b.exe", {}));
  EXPECT_FALSE(platform::windows_command_line("C:\\a.exe", {"ok", std::string("nul\0byte", 8)}));
  EXPECT_FALSE(platform::windows_command_line(std::string_view("C:\\a\0.exe", 9), {}));
}

}  // namespace
}  // namespace korva
