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

  // Two pipes, so the writers never race: the middle process sends the game's pid (or its own
  // fork errno) on one; the game sends an exec errno on the other, or closes it by exec'ing.
  int pid_pipe[2];
  int exec_pipe[2];
  if (::pipe2(pid_pipe, O_CLOEXEC) != 0) return std::unexpected(last_os_error_text());
  if (::pipe2(exec_pipe, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(pid_pipe[0]);
    ::close(pid_pipe[1]);
    return std::unexpected(os_error_text(error));
  }
  auto close_all = [&] {
    for (const int fd : {pid_pipe[0], pid_pipe[1], exec_pipe[0], exec_pipe[1]}) {
      if (fd >= 0) ::close(fd);
    }
  };

  const pid_t middle = ::fork();
  if (middle < 0) {
    const int error = errno;
    close_all();
    return std::unexpected(os_error_text(error));
  }
  if (middle == 0) {
    ::close(pid_pipe[0]);
    ::close(exec_pipe[0]);
    ::setsid();
    const pid_t child = ::fork();
    if (child < 0) {
      const int error = errno;
      (void)!::write(pid_pipe[1], &error, sizeof error);
      ::_exit(1);
    }
    if (child > 0) {
      // The middle process ends at once, so the game is re-parented and reaped by init.
      (void)!::write(pid_pipe[1], &child, sizeof child);
      ::_exit(0);
    }
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) report_and_exit(exec_pipe[1], errno);
    if (out_fd >= 0 && ::dup2(out_fd, STDOUT_FILENO) < 0) report_and_exit(exec_pipe[1], errno);
    if (err_fd >= 0 && ::dup2(err_fd, STDERR_FILENO) < 0) report_and_exit(exec_pipe[1], errno);
    ::execve(program.c_str(), argv.data(), environ);
    report_and_exit(exec_pipe[1], errno);
  }

  ::close(pid_pipe[1]);
  ::close(exec_pipe[1]);
  pid_pipe[1] = exec_pipe[1] = -1;
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }

  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // The middle process could not fork again: it sent an errno instead of a pid.
    int error = ECHILD;
    read_full(pid_pipe[0], &error, sizeof error);
    close_all();
    return std::unexpected(os_error_text(error));
  }
  pid_t child = 0;
  const std::size_t got_pid = read_full(pid_pipe[0], &child, sizeof child);
  int exec_error = 0;
  const std::size_t got_error = read_full(exec_pipe[0], &exec_error, sizeof exec_error);
  close_all();
  if (got_pid != sizeof child) return std::unexpected(os_error_text(ECHILD));
  if (got_error == sizeof exec_error) return std::unexpected(os_error_text(exec_error));
  return static_cast<std::uint32_t>(child);
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace korva::platform
