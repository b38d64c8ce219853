// Appends one record per run to the file named by ARGV_CHILD_OUT: the working directory, then every
// argument, each followed by a NUL byte, and a 0x1E byte closing the record. Text is UTF-8.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

namespace {
std::string utf8(const wchar_t* wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  return text;
}
}  // namespace

// The arguments as the C runtime's rules (CommandLineToArgvW) read the wide command line, so
// nothing is lost to the narrow code page.
int main() {
  // Written as bytes, as on POSIX: no carriage returns added.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  const wchar_t* out_path = ::_wgetenv(L"ARGV_CHILD_OUT");
  if (out_path == nullptr) return 3;
  int count = 0;
  wchar_t** wide_args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide_args == nullptr) return 6;
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(utf8(wide_args[i]));
  ::LocalFree(wide_args);
  wchar_t cwd[4096] = {};
  if (::GetCurrentDirectoryW(4096, cwd) == 0) return 5;
  const std::string dir = utf8(cwd);
  std::FILE* out = ::_wfopen(out_path, L"ab");
#else
#include <unistd.h>

int main(int argc, char** argv) {
  const char* out_path = std::getenv("ARGV_CHILD_OUT");
  if (out_path == nullptr) return 3;
  const std::vector<std::string> args(argv + 1, argv + argc);
  char cwd[4096] = {};
  if (getcwd(cwd, sizeof cwd) == nullptr) return 5;
  const std::string dir = cwd;
  std::FILE* out = std::fopen(out_path, "ab");
#endif
  if (out == nullptr) return 4;
  std::fwrite(dir.data(), 1, dir.size(), out);
  std::fputc('\0', out);
  for (const auto& arg : args) {
    std::fwrite(arg.data(), 1, arg.size(), out);
    std::fputc('\0', out);
  }
  std::fputc('\x1e', out);
  std::fclose(out);
  std::puts("argv child ran");
  std::fflush(stdout);
  std::fputs("argv child stderr\n", stderr);
  return 0;
}
