/*
 * Stores, reads and deletes secrets as generic credentials in the Windows credential store. All
 * three operations build the entry's name with target_of, so changing that name would orphan
 * entries already saved. A missing entry is not an error: reading gives an empty optional and
 * deleting succeeds.
 */
#include <windows.h>
#include <wincred.h>

#include "platform/os_error.hpp"
#include "platform/secrets.hpp"
#include "platform/win32/wide.hpp"

namespace korva::platform {
namespace {

// Generic credentials of the current user, named under the launcher's identifier.
std::wstring target_of(std::string_view key) { return win32::to_wide("com.korva.launcher/" + std::string(key)); }

}  // namespace

std::expected<std::optional<std::string>, std::string> read_secret(std::string_view key) {
  PCREDENTIALW credential = nullptr;
  if (::CredReadW(target_of(key).c_str(), CRED_TYPE_GENERIC, 0, &credential) == FALSE) {
    if (::GetLastError() == ERROR_NOT_FOUND) return std::optional<std::string>();
    return std::unexpected("the credential store did not answer: " + last_os_error_text());
  }
  // The blob is counted, not NUL-terminated, so its size goes with it. The copy must be made
  // before CredFree releases the memory.
  std::optional<std::string> value(
      std::string(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize));
  ::CredFree(credential);
  return value;
}

std::expected<void, std::string> write_secret(std::string_view key, std::string_view label, std::string_view value) {
  if (value.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) return std::unexpected(std::string("the secret is too long"));
  // CREDENTIALW holds non-const pointers and copies nothing, so these writable strings must live
  // until CredWriteW returns.
  std::wstring target = target_of(key);
  std::wstring comment = win32::to_wide(label);
  std::string blob(value);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.Comment = comment.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  // Kept for this user on this machine only, never roamed to other machines.
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = target.data();
  // An entry with the same target and type is replaced, so writing also serves as updating.
  if (::CredWriteW(&credential, 0) == FALSE) {
    return std::unexpected("the credential store did not answer: " + last_os_error_text());
  }
  return {};
}

std::expected<void, std::string> delete_secret(std::string_view key) {
  if (::CredDeleteW(target_of(key).c_str(), CRED_TYPE_GENERIC, 0) == FALSE && ::GetLastError() != ERROR_NOT_FOUND) {
    return std::unexpected("the credential store did not answer: " + last_os_error_text());
  }
  return {};
}

}  // namespace korva::platform
