/*
 * Provides an exclusive lock between processes through flock on a lock file, created when absent.
 * The lock lives as long as the open descriptor held by the returned object. One entry point waits
 * for the holder, the other answers at once.
 */
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/file_lock.hpp"
#include "platform/os_error.hpp"

namespace korva::platform {

// Closing the descriptor releases the lock.
ExclusiveFileLock::~ExclusiveFileLock() = default;

std::expected<ExclusiveFileLock, std::string> ExclusiveFileLock::acquire(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(last_os_error_text());
  // The File takes the descriptor before flock runs, so the error returns below do not leak it.
  File file(fd);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(last_os_error_text());
  }
  return ExclusiveFileLock(std::move(file));
}

std::expected<std::optional<ExclusiveFileLock>, std::string> ExclusiveFileLock::try_acquire(
    const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(last_os_error_text());
  File file(fd);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Somebody else holding the lock is a normal answer, an empty optional, and stays distinct
    // from a real failure. An interrupted call is tried again.
    if (errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) return std::unexpected(last_os_error_text());
  }
  return ExclusiveFileLock(std::move(file));
}

}  // namespace korva::platform
