#pragma once
// An advisory lock on a file that other processes honour too (flock here, LockFileEx on Windows).
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.hpp"

namespace korva::platform {

// Held from construction until destruction; the lock file itself is left in place.
class ExclusiveFileLock {
 public:
  ExclusiveFileLock(ExclusiveFileLock&&) noexcept = default;
  ExclusiveFileLock& operator=(ExclusiveFileLock&&) noexcept = default;
  ~ExclusiveFileLock();  // releases the lock; the handle closes with it

  // Creates the file when missing and waits as long as another holder keeps it. The error is the OS text.
  static std::expected<ExclusiveFileLock, std::string> acquire(const std::filesystem::path& path);

  // Takes the lock only when nobody holds it (nullopt when someone does); never waits.
  static std::expected<std::optional<ExclusiveFileLock>, std::string> try_acquire(const std::filesystem::path& path);

 private:
  explicit ExclusiveFileLock(File file) : file_(std::move(file)) {}
  File file_;
};

}  // namespace korva::platform
