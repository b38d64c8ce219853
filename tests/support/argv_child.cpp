// Writes its working directory and every argument, one per line, as JSON-escaped-free raw records:
// "cwd=<dir>\0" then each argument followed by a NUL byte, into the file named by ARGV_CHILD_OUT.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
  const char* out_path = std::getenv("ARGV_CHILD_OUT");
  if (out_path == nullptr) return 3;
  std::FILE* out = std::fopen(out_path, "wb");
  if (out == nullptr) return 4;
  char cwd[4096] = {};
  if (getcwd(cwd, sizeof cwd) == nullptr) return 5;
  std::fprintf(out, "%s", cwd);
  std::fputc('\0', out);
  for (int i = 1; i < argc; ++i) {
    std::fputs(argv[i], out);
    std::fputc('\0', out);
  }
  std::fclose(out);
  std::puts("argv child ran");
  return 0;
}
