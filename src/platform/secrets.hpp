#pragma once
// The operating system's credential store: the Secret Service (through libsecret) on Linux, the Credential
// Manager on Windows. Entries are the launcher's own, named by a key; calls block on the store, so they run
// on a worker. A store that is missing or refuses is an error the caller can fall back from, never a crash.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace korva::platform {

// The entry under `key`, or nullopt when there is none.
std::expected<std::optional<std::string>, std::string> read_secret(std::string_view key);

// Puts `value` under `key`, replacing what was there; `label` is what the desktop's keyring tools show.
std::expected<void, std::string> write_secret(std::string_view key, std::string_view label, std::string_view value);

// Removes the entry under `key`; none there is no error.
std::expected<void, std::string> delete_secret(std::string_view key);

}  // namespace korva::platform
