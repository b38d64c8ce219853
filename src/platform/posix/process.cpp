#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace korva::platform {
namespace {

// Reads exactly size bytes unless the writer closes first; answers the byte count read.
std::size_t read_full(int fd, void* out, std::size_t size) {
  auto* bytes = static_cast<char*>(out);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

[[noreturn]] void report_and_exit(int fd, int error) {
  // Only async-signal-safe calls between fork and exec.
  (void)!::write(fd, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

std::expected<std::uint32_t, std::string> spawn_detached(const SpawnRequest& request) {
  // Everything the child needs is prepared before fork: no allocation after it.
  const std::string program = absolute_path(request.program).string();
  const std::string cwd = request.working_directory.string();
  std::vector<std::string> storage;
  storage.reserve(request.arguments.size() + 1);
  storage.push_back(request.program.string());
  storage.insert(storage.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int out_fd = request.standard_output ? request.standard_output->native() : -1;
  const int err_fd = request.standard_error ? request.standard_error->native() : -1;

  // The pipe carries the grandchild's pid from the middle process, then an exec errno or EOF.
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error_text());

  const pid_t middle = ::fork();
  if (middle < 0) {
    const int error = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return std::unexpected(os_error_text(error));
  }
  if (middle == 0) {
    ::close(pipe_fds[0]);
    ::setsid();
    const pid_t child = ::fork();
    if (child < 0) {
      const int error = errno;
      (void)!::write(pipe_fds[1], &error, sizeof error);
      ::_exit(1);
    }
    if (child > 0) {
      // The middle process ends at once, so the game is re-parented and reaped by init.
      (void)!::write(pipe_fds[1], &child, sizeof child);
      ::_exit(0);
    }
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) report_and_exit(pipe_fds[1], errno);
    if (out_fd >= 0 && ::dup2(out_fd, STDOUT_FILENO) < 0) report_and_exit(pipe_fds[1], errno);
    if (err_fd >= 0 && ::dup2(err_fd, STDERR_FILENO) < 0) report_and_exit(pipe_fds[1], errno);
    ::execve(program.c_str(), argv.data(), environ);
    report_and_exit(pipe_fds[1], errno);
  }

  ::close(pipe_fds[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }

  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // The middle process could not fork again: it wrote an errno instead of a pid.
    int error = ECHILD;
    read_full(pipe_fds[0], &error, sizeof error);
    ::close(pipe_fds[0]);
    return std::unexpected(os_error_text(error));
  }
  pid_t child = 0;
  const std::size_t got_pid = read_full(pipe_fds[0], &child, sizeof child);
  int exec_error = 0;
  const std::size_t got_error = read_full(pipe_fds[0], &exec_error, sizeof exec_error);
  ::close(pipe_fds[0]);
  if (got_pid != sizeof child) return std::unexpected(os_error_text(ECHILD));
  if (got_error == sizeof exec_error) return std::unexpected(os_error_text(exec_error));
  return static_cast<std::uint32_t>(child);
}

}  // namespace korva::platform
