/*
 * Creates folders and files that grant access to the current user alone, flushes files to disk,
 * reads files up to a size limit and finds the running program's path. Both creating functions
 * build an OwnerOnly first and pass its attributes to the create call itself, so the new item
 * never exists with wider rights. System error codes are turned into text for the caller.
 */
#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/private_files.hpp"
#include "platform/utf8.hpp"
#include "platform/win32/failure.hpp"
#include "platform/win32/wide.hpp"

namespace korva::platform {
namespace fs = std::filesystem;

namespace {

using win32::failure;

// A security descriptor whose protected list grants the current user, and nobody else, full
// access; folders hand it on to what is created inside them.
class OwnerOnly {
 public:
  // Goes from the process token to the user's SID, writes that SID into a descriptor string and
  // has Windows convert the string into a descriptor.
  static std::expected<OwnerOnly, DWORD> make() {
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return std::unexpected(::GetLastError());
    // The first query has no buffer and is expected to fail; it only reports the size that the
    // second one needs.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const BOOL ok = ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    // Saved before CloseHandle, which may change the thread's last error.
    const DWORD error = ::GetLastError();
    ::CloseHandle(token);
    if (ok == 0) return std::unexpected(error);
    wchar_t* sid = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid) == 0) {
      return std::unexpected(::GetLastError());
    }
    // P keeps the parent folder's entries from being inherited, OICI passes this entry on to files
    // and subfolders, and FA is full access.
    const std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + sid + L")";
    ::LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr) ==
        0) {
      return std::unexpected(::GetLastError());
    }
    return OwnerOnly(descriptor);
  }

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  explicit OwnerOnly(PSECURITY_DESCRIPTOR descriptor) : descriptor_(descriptor, &::LocalFree) {
    attributes_.nLength = sizeof attributes_;
    // Points at the heap block that descriptor_ owns, so it stays valid when the OwnerOnly is
    // moved, but not after the object is gone.
    attributes_.lpSecurityDescriptor = descriptor_.get();
    attributes_.bInheritHandle = FALSE;
  }
  std::unique_ptr<void, decltype(&::LocalFree)> descriptor_;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

std::expected<fs::path, std::string> make_private_dir(const fs::path& parent, std::string_view prefix) {
  auto security = OwnerOnly::make();
  if (!security) return failure(security.error());
  constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // A taken name leads to another random one; any other error ends the search at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::array<unsigned char, 8> random{};
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, random.data(), static_cast<ULONG>(random.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return failure(ERROR_INTERNAL_ERROR);
    }
    std::string name(prefix);
    // The array size counts the terminating NUL, hence the minus one: 36 characters. Byte 255
    // gives 255 % 36 = 3, which is 'd'.
    for (const unsigned char byte : random) name.push_back(kAlphabet[byte % (sizeof kAlphabet - 1)]);
    const fs::path candidate = parent / path_from_utf8(name);
    // CreateDirectoryW never opens an existing folder, so nobody can have prepared this one.
    if (::CreateDirectoryW(candidate.c_str(), security->attributes()) != 0) return candidate;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return failure(::GetLastError());
  }
  return failure(ERROR_ALREADY_EXISTS);
}

std::expected<File, std::string> create_new_private_file(const fs::path& path, bool) {
  auto security = OwnerOnly::make();
  if (!security) return failure(security.error());
  // CREATE_NEW fails if the name exists, even as a link, and share mode 0 keeps others from
  // opening the file until this handle is closed.
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, security->attributes(), CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error_text());
  return File(handle);
}

std::expected<void, std::string> sync_and_close(File& file) {
  const HANDLE handle = file.release();
  DWORD error = ERROR_SUCCESS;
  if (::FlushFileBuffers(handle) == 0) error = ::GetLastError();
  // The handle is closed even when the flush failed, and the flush error is then the one reported.
  if (::CloseHandle(handle) == 0 && error == ERROR_SUCCESS) error = ::GetLastError();
  if (error != ERROR_SUCCESS) return failure(error);
  return {};
}

// Sharing omits writing, so the open fails while another handle has write access, and no new
// writer can open the file during the read.
std::expected<std::string, std::string> read_file_bounded(const fs::path& path, std::size_t max_bytes) {
  // The entry itself is opened; a link there is refused rather than followed.
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error_text());
  // The error code arrives as an argument, so it is read before CloseHandle can replace it.
  auto close_with = [handle](DWORD code) {
    ::CloseHandle(handle);
    return failure(code);
  };
  FILE_ATTRIBUTE_TAG_INFO tag{};
  // Asks the open handle, not the path, so the answer concerns the same file that is read below.
  if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) == 0) {
    return close_with(::GetLastError());
  }
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return close_with(ERROR_CANT_ACCESS_FILE);
  std::string bytes;
  char chunk[65536];
  for (;;) {
    DWORD count = 0;
    if (::ReadFile(handle, chunk, sizeof chunk, &count, nullptr) == 0) return close_with(::GetLastError());
    if (count == 0) break;
    // Checked before appending, so the result never exceeds the limit. With a limit of 100000,
    // chunks of 65536 and 34464 bytes pass, and one byte more is refused.
    if (bytes.size() + count > max_bytes) return close_with(ERROR_FILE_TOO_LARGE);
    bytes.append(chunk, count);
  }
  ::CloseHandle(handle);
  return bytes;
}

std::expected<fs::path, std::string> current_executable_path() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return std::unexpected(last_os_error_text());
    // A path that does not fit returns the full buffer size, so only a smaller length means it is
    // complete. The buffer grows from 260 to 520, 1040 and so on.
    if (length < name.size()) {
      name.resize(length);
      return fs::path(name);
    }
    name.resize(name.size() * 2);  // cut short: try a larger buffer
  }
}

}  // namespace korva::platform
