/*
 * Opens, reads, writes, links and removes single entries through Win32 calls, answering with a
 * result or the system's error text. The open functions wrap the raw handle in a File, which the
 * reading, writing, seeking and attribute functions then work on. entry_kind, read_link,
 * remove_entry and the path form of set_modified_time act on a link itself, while canonical_path
 * and the plain opens go through it to its target. Windows keeps the last error per thread, so it
 * has to be read before another system call can replace it.
 */
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/file_io.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"
#include "platform/win32/delete.hpp"
#include "platform/win32/wide.hpp"

namespace korva::platform {
namespace fs = std::filesystem;

namespace {

// Lets other programs read, write, rename or delete the file while the handle is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Large transfers go in pieces a DWORD can count.
constexpr std::size_t kMaxChunk = 1U << 30U;

// Reads the thread's last error, so call it directly after the call that failed; with another
// system call in between, save the code and use failure.
std::unexpected<std::string> os_failure() { return std::unexpected(last_os_error_text()); }
std::unexpected<std::string> failure(DWORD code) { return std::unexpected(os_error_text(static_cast<int>(code))); }

bool is_missing_error(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The entry itself, never a link's target: for reading its attributes, times and link data.
HANDLE open_entry(const fs::path& path, DWORD access) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory could not be opened. The caller checks for
  // INVALID_HANDLE_VALUE and owns the handle.
  return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The documented layout of a symbolic-link or junction reparse point, declared here because the
// SDK keeps it in a driver-kit header. Junctions have no Flags field.
struct ReparseHeader {
  ULONG tag;
  USHORT data_length;
  USHORT reserved;
  // Offsets and lengths are in bytes, and the offsets count from where the name text begins, not
  // from the start of the buffer.
  USHORT substitute_offset;
  USHORT substitute_length;
  USHORT print_offset;
  USHORT print_length;
};
// The names begin after the 16-byte header in a junction, at byte 16, and after these flags in a
// symbolic link, at byte 20.
constexpr std::size_t kSymlinkFlagsSize = sizeof(ULONG);

// The reparse tag of the entry itself, or 0 when it is none.
ULONG reparse_tag(const fs::path& path) {
  WIN32_FIND_DATAW entry{};
  const HANDLE find = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return 0;
  ::FindClose(find);
  // dwReserved0 holds the tag only when the reparse attribute is set; otherwise its content has no
  // meaning.
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? entry.dwReserved0 : 0;
}

}  // namespace

// Creates a missing file and empties an existing one. Write sharing is left out, so a second
// writer is refused while the handle is open.
std::expected<File, std::string> open_write_truncate(const fs::path& path) {
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return os_failure();
  return File(handle);
}

// Unlike open_write_truncate, this keeps what an existing file holds; a missing one is created
// empty.
std::expected<File, std::string> open_read_write(const fs::path& path) {
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return os_failure();
  return File(handle);
}

// Sharing must include writing here, or a file that another program already has open for writing
// could not be opened.
std::expected<File, std::string> open_read(const fs::path& path) {
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return os_failure();
  return File(handle);
}

// Repeats until everything is written, so 3 GiB takes at least three calls. Empty input succeeds
// without a call, and an error partway leaves the earlier pieces in the file.
std::expected<void, std::string> write_all(File& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kMaxChunk));
    DWORD written = 0;
    if (::WriteFile(file.native(), bytes.data(), chunk, &written, nullptr) == 0) return os_failure();
    // A call that succeeds but writes nothing would otherwise keep the loop running forever.
    if (written == 0) return failure(ERROR_WRITE_FAULT);
    bytes.remove_prefix(written);
  }
  return {};
}

// Makes a single read, which may fill less than the buffer; callers repeat it until it returns 0,
// the end of the file. An empty buffer also gives 0.
std::expected<std::size_t, std::string> read_some(File& file, std::span<char> buffer) {
  const auto chunk = static_cast<DWORD>(std::min(buffer.size(), kMaxChunk));
  DWORD count = 0;
  if (::ReadFile(file.native(), buffer.data(), chunk, &count, nullptr) != 0) return count;
  // A pipe whose writer has gone reads as its end, as on POSIX.
  if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
  return os_failure();
}

// The offset may be negative when counted from the current position or the end. The answer is
// counted from the start, so an offset of 0 from the current position just reports where the file
// stands.
std::expected<std::uint64_t, std::string> seek(File& file, std::int64_t offset, SeekFrom from) {
  const DWORD method = from == SeekFrom::start ? FILE_BEGIN : from == SeekFrom::current ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER position{};
  if (::SetFilePointerEx(file.native(), distance, &position, method) == 0) return os_failure();
  return static_cast<std::uint64_t>(position.QuadPart);
}

// SetEndOfFile cuts or extends at the file pointer, so the pointer moves first and stays at the
// new end afterwards.
std::expected<void, std::string> truncate_to(File& file, std::uint64_t size) {
  // A larger size would turn negative in the signed QuadPart.
  if (size > static_cast<std::uint64_t>(INT64_MAX)) return failure(ERROR_INVALID_PARAMETER);
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(size);
  if (::SetFilePointerEx(file.native(), position, nullptr, FILE_BEGIN) == 0) return os_failure();
  if (::SetEndOfFile(file.native()) == 0) return os_failure();
  return {};
}

// Removing the old entry first means a link at the path is replaced, not written through, and
// other hard links to the old file keep their content. A real directory is refused by
// remove_entry.
std::expected<void, std::string> replace_file(const fs::path& path, std::string_view bytes) {
  if (auto removed = remove_entry(path); !removed) return removed;
  auto file = create_new_file(path, false);
  if (!file) return std::unexpected(file.error());
  return write_all(*file, bytes);
}

// The attributes are those of the entry itself, so a dangling link still counts as a symlink. The
// link test has to precede the directory test, because a link to a directory carries both
// attributes.
EntryKind entry_kind(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::missing;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Links and junctions redirect; other reparse points (cloud or deduplicated files) hold data.
    const ULONG tag = reparse_tag(path);
    if (tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT) return EntryKind::symlink;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::directory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::other;
  return EntryKind::regular;
}

std::expected<std::string, std::string> read_link(const fs::path& path) {
  const HANDLE handle = open_entry(path, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return os_failure();
  std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  const BOOL ok = ::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), &size, nullptr);
  // Saved now, because CloseHandle may change the last error.
  const DWORD error = ::GetLastError();
  ::CloseHandle(handle);
  if (ok == 0) return failure(error);
  ReparseHeader header{};
  // The header may be copied only if the system returned at least that many bytes.
  if (size < sizeof header) return failure(ERROR_INVALID_DATA);
  std::memcpy(&header, buffer.data(), sizeof header);
  std::size_t names = sizeof header;
  if (header.tag == IO_REPARSE_TAG_SYMLINK) {
    names += kSymlinkFlagsSize;
  } else if (header.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return failure(ERROR_NOT_A_REPARSE_POINT);
  }
  // The print name is the text the link was made with; the substitute name is the fallback.
  const bool use_print = header.print_length != 0;
  const std::size_t offset = names + (use_print ? header.print_offset : header.substitute_offset);
  const std::size_t length = use_print ? header.print_length : header.substitute_length;
  // The lengths come from the reparse data, so they are checked before the copy. A symbolic link's
  // print name at offset 0 with length 12 starts at byte 20, needs a size of at least 32 and gives
  // six characters.
  if (offset + length > size || length % sizeof(wchar_t) != 0) return failure(ERROR_INVALID_DATA);
  std::wstring target(length / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), buffer.data() + offset, length);
  if (!use_print && target.starts_with(L"\\??\\")) target.erase(0, 4);
  auto text = win32::from_wide(target);
  if (!text) return failure(ERROR_NO_UNICODE_TRANSLATION);
  return *text;
}

// Creates one level only, so the parent must exist.
std::expected<void, std::string> make_directory(const fs::path& path) {
  if (::CreateDirectoryW(path.c_str(), nullptr) != 0) return {};
  const DWORD error = ::GetLastError();
  // A directory already there counts as success, but a file or a link to a directory does not,
  // since entry_kind reports the link as a symlink. The code was saved above because entry_kind
  // makes system calls of its own.
  if (error == ERROR_ALREADY_EXISTS && entry_kind(path) == EntryKind::directory) return {};
  return failure(error);
}

std::expected<void, std::string> remove_entry(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (is_missing_error(error)) return {};
    return failure(error);
  }
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Only a real directory is refused; a link to one passes and is removed without touching its
  // target.
  if (directory && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return failure(ERROR_DIRECTORY);
  // A read-only file cannot be deleted as it is; a link to a directory goes with RemoveDirectoryW.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  const DWORD error = win32::delete_entry(path.native(), directory);
  // The entry may have vanished since its attributes were read, which is the result wanted anyway.
  if (error == ERROR_SUCCESS || is_missing_error(error)) return {};
  return failure(error);
}

std::expected<File, std::string> create_new_file(const fs::path& path, bool) {
  // CREATE_NEW fails on any existing name, a dangling link included; nothing is followed.
  // Windows has no execute bit: whether a file runs is its name's business.
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return os_failure();
  return File(handle);
}

// The target is stored as text and need not exist. Windows marks a link as a file or a directory
// link when it is made, so the caller has to say which.
std::expected<void, std::string> make_symlink(std::string_view target, const fs::path& link, bool directory) {
  // Windows links resolve only with its own separators.
  std::wstring wide = win32::to_wide(target);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  const DWORD kind = directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  // Developer mode lets unprivileged users make links; older systems reject the flag itself.
  if (::CreateSymbolicLinkW(link.c_str(), wide.c_str(), kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0) {
    return {};
  }
  // Only a rejected flag leads to a second try; after it, os_failure reports the error of
  // whichever call came last.
  if (::GetLastError() == ERROR_INVALID_PARAMETER && ::CreateSymbolicLinkW(link.c_str(), wide.c_str(), kind) != 0) {
    return {};
  }
  return os_failure();
}

std::expected<void, std::string> make_hard_link(const fs::path& existing, const fs::path& link) {
  // CreateHardLinkW takes the new name first, the reverse of this function's order. Both names
  // must be on one volume, and the new one must not exist.
  if (::CreateHardLinkW(link.c_str(), existing.c_str(), nullptr) == 0) return os_failure();
  return {};
}

std::expected<void, std::string> set_modified_time(File& file, std::int64_t seconds) {
  const auto time = win32::filetime_from_unix(seconds);
  if (!time) return failure(ERROR_INVALID_PARAMETER);
  // The null pointers leave the creation and access times alone. The handle needs the right to
  // write attributes, so a File from open_read is refused.
  if (::SetFileTime(file.native(), nullptr, nullptr, &*time) == 0) return os_failure();
  return {};
}

// Works on directories too, and a link gets the time itself while its target keeps its own.
std::expected<void, std::string> set_modified_time(const fs::path& path, std::int64_t seconds) {
  const HANDLE handle = open_entry(path, FILE_WRITE_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return os_failure();
  File entry(handle);
  return set_modified_time(entry, seconds);
}

std::expected<void, std::string> make_read_only(File& file) {
  FILE_BASIC_INFO info{};
  if (::GetFileInformationByHandleEx(file.native(), FileBasicInfo, &info, sizeof info) == 0) return os_failure();
  // Zero times mean "leave unchanged".
  FILE_BASIC_INFO update{};
  // Setting attributes replaces the whole set, so the current ones are carried over: archive,
  // 0x20, becomes 0x21. Access is checked at opening, so this handle can still write afterwards.
  update.FileAttributes = info.FileAttributes | FILE_ATTRIBUTE_READONLY;
  if (::SetFileInformationByHandle(file.native(), FileBasicInfo, &update, sizeof update) == 0) return os_failure();
  return {};
}

std::expected<fs::path, std::string> canonical_path(const fs::path& path) {
  // Opening follows every link; the handle then knows the final name.
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return os_failure();
  File entry(handle);
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return os_failure();
    // On success the length leaves out the terminator, so it is below the buffer size. A
    // 300-character name first returns 301 for the 260-character buffer, then 300 once it has
    // grown.
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(length);  // the size needed, terminator included
  }
  // The answer is in the long-path form; people and other programs expect the plain one.
  if (name.starts_with(L"\\\\?\\UNC\\")) {
    // Tested before the shorter prefix, which a share's name also begins with:
    // \\?\UNC\server\share becomes \\server\share.
    name.replace(0, 8, L"\\\\");
  } else if (name.starts_with(L"\\\\?\\")) {
    name.erase(0, 4);
  }
  return fs::path(name);
}

}  // namespace korva::platform
