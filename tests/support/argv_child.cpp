// Appends one record per run to the file named by ARGV_CHILD_OUT: the working directory, then every
// argument, each followed by a NUL byte, and a 0x1E byte closing the record.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* out_path = std::getenv("ARGV_CHILD_OUT");
  if (out_path == nullptr) return 3;
  char cwd[4096] = {};
  if (getcwd(cwd, sizeof cwd) == nullptr) return 5;
  std::FILE* out = std::fopen(out_path, "ab");
  if (out == nullptr) return 4;
  std::fputs(cwd, out);
  std::fputc('\0', out);
  for (int i = 1; i < argc; ++i) {
    std::fputs(argv[i], out);
    std::fputc('\0', out);
  }
  std::fputc('\x1e', out);
  std::fclose(out);
  std::puts("argv child ran");
  std::fflush(stdout);
  std::fputs("argv child stderr\n", stderr);
  return 0;
}
