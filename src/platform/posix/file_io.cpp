/*
 * Wraps POSIX file calls so that failures come back as system error text instead of exceptions.
 * The open functions hand a fresh descriptor to a File, which the read, write, seek and truncate
 * functions then work on at its current offset. The path functions act on the directory entry
 * itself, and several deliberately do not follow a symlink in the last component. Descriptors are
 * opened close-on-exec so that started programs do not inherit them.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/file_io.hpp"
#include "platform/os_error.hpp"

namespace korva::platform {
namespace fs = std::filesystem;

namespace {
std::unexpected<std::string> os_failure() { return std::unexpected(last_os_error_text()); }
}  // namespace

std::expected<File, std::string> open_write_truncate(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return os_failure();
  return File(fd);
}

// Keeps existing content, unlike open_write_truncate, and starts at offset 0.
std::expected<File, std::string> open_read_write(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return os_failure();
  return File(fd);
}

std::expected<File, std::string> open_read(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_failure();
  return File(fd);
}

// One write may accept fewer bytes than asked, so the view shrinks by what was taken until it is
// empty. After an error, part of the bytes may already be in the file.
std::expected<void, std::string> write_all(File& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.native(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_failure();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Returns after the first successful read, which may fill only part of the buffer. For a non-empty
// buffer, 0 means end of file.
std::expected<std::size_t, std::string> read_some(File& file, std::span<char> buffer) {
  for (;;) {
    const ssize_t count = ::read(file.native(), buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return os_failure();
  }
}

std::expected<std::uint64_t, std::string> seek(File& file, std::int64_t offset, SeekFrom from) {
  const int whence = from == SeekFrom::start ? SEEK_SET : from == SeekFrom::current ? SEEK_CUR : SEEK_END;
  const off_t position = ::lseek(file.native(), static_cast<off_t>(offset), whence);
  if (position < 0) return os_failure();
  return static_cast<std::uint64_t>(position);
}

std::expected<void, std::string> truncate_to(File& file, std::uint64_t size) {
  const auto offset = static_cast<off_t>(size);
  if (::ftruncate(file.native(), offset) != 0) return os_failure();
  // ftruncate leaves the file offset where it was. Without this seek, a later write after
  // shrinking could start past the end and leave a gap of zeros.
  if (::lseek(file.native(), offset, SEEK_SET) < 0) return os_failure();
  return {};
}

std::expected<void, std::string> replace_file(const fs::path& path, std::string_view bytes) {
  // Removing the entry first means the bytes go into a new file: a symlink at this path is
  // replaced rather than written through, and other hard links to the old file keep their content.
  if (auto removed = remove_entry(path); !removed) return removed;
  auto file = create_new_file(path, false);
  if (!file) return std::unexpected(file.error());
  return write_all(*file, bytes);
}

EntryKind entry_kind(const fs::path& path) {
  struct stat info {};
  // lstat describes a link itself, so a link to a folder is a symlink here, not a directory. Any
  // lstat failure is reported as missing.
  if (::lstat(path.c_str(), &info) != 0) return EntryKind::missing;
  if (S_ISDIR(info.st_mode)) return EntryKind::directory;
  if (S_ISLNK(info.st_mode)) return EntryKind::symlink;
  if (S_ISREG(info.st_mode)) return EntryKind::regular;
  return EntryKind::other;
}

std::expected<std::string, std::string> read_link(const fs::path& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return os_failure();
    // readlink cuts a long target silently and adds no terminator, so a completely filled buffer
    // may be incomplete. A result of 256 bytes in the first buffer therefore leads to another try
    // with 512.
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

std::expected<void, std::string> make_directory(const fs::path& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return {};
  // Saved at once because the lstat inside entry_kind can overwrite errno.
  const int error = errno;
  // An existing directory counts as success, but a symlink to one does not, since entry_kind does
  // not follow links.
  if (error == EEXIST && entry_kind(path) == EntryKind::directory) return {};
  return std::unexpected(os_error_text(error));
}

std::expected<void, std::string> remove_entry(const fs::path& path) {
  // An entry that is already gone counts as removed. unlink refuses directories, so those come
  // back as an error.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return os_failure();
}

std::expected<File, std::string> create_new_file(const fs::path& path, bool executable) {
  const mode_t mode = executable ? 0755 : 0644;
  // O_EXCL makes the call fail if anything already has this name, even a dangling symlink, so the
  // returned file is always one created here. The umask may still clear bits of the mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return os_failure();
  return File(fd);
}

std::expected<void, std::string> make_symlink(std::string_view target, const fs::path& link, bool) {
  const std::string text(target);
  if (::symlink(text.c_str(), link.c_str()) != 0) return os_failure();
  return {};
}

std::expected<void, std::string> make_hard_link(const fs::path& existing, const fs::path& link) {
  // With flags 0 a symlink given as existing is linked itself, not the file it points to.
  if (::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, link.c_str(), 0) != 0) return os_failure();
  return {};
}

std::expected<void, std::string> set_modified_time(File& file, std::int64_t seconds) {
  // The first slot is the access time, which UTIME_OMIT leaves alone; the second is the
  // modification time in whole seconds since the epoch.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  if (::futimens(file.native(), times) != 0) return os_failure();
  return {};
}

std::expected<void, std::string> set_modified_time(const fs::path& path, std::int64_t seconds) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  // Without AT_SYMLINK_NOFOLLOW the time of the link's target would change instead of the link's
  // own.
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return os_failure();
  return {};
}

std::expected<void, std::string> make_read_only(File& file) {
  struct stat info {};
  if (::fstat(file.native(), &info) != 0) return os_failure();
  // The mask drops the three write bits and keeps read, execute and special bits: 0644 becomes
  // 0444 and 0755 becomes 0555.
  if (::fchmod(file.native(), info.st_mode & 07555) != 0) return os_failure();
  return {};
}

std::expected<fs::path, std::string> canonical_path(const fs::path& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it has to be released with
  // free. The path must exist for this to succeed.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return os_failure();
  return fs::path(resolved.get());
}

}  // namespace korva::platform
