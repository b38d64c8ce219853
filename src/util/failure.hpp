#pragma once
// An outcome callers branch on: a stable code beside the text the player is shown. Callers compare
// codes, never texts.
#include <iosfwd>
#include <string>
#include <string_view>

namespace korva::util {

enum class ErrorCode {
  failed,             // no code of its own: the text says what went wrong
  unknown_command,    // no row of the command table has this name
  invalid_args,       // the call's message or arguments could not be decoded
  refused,            // a call from another origin or frame
  host_only,          // a row only the launcher window answers
  internal,           // an internal fault while the command ran
  paused,             // the player paused the download; its bytes are kept
  canceled,           // the player canceled the download; its bytes are gone
  checksum_mismatch,  // downloaded bytes are not the ones the release names
  no_space,           // the volume cannot take what the install needs
  not_found,          // the folder or file asked for is not there
  unavailable,        // the system service asked for (the keyring) does not answer
};

// The code as it crosses the bridge: "checksum_mismatch", "no_space", ...
std::string_view error_code_name(ErrorCode code);

struct Failure {
  ErrorCode code = ErrorCode::failed;
  std::string text;

  Failure() = default;
  // A bare text is a failure without a code of its own, so every older error value still converts.
  Failure(std::string message) : text(std::move(message)) {}  // NOLINT(google-explicit-constructor)
  Failure(ErrorCode kind, std::string message) : code(kind), text(std::move(message)) {}
};

// "TEXT [code]", for test diagnostics and logs.
std::ostream& operator<<(std::ostream& out, const Failure& failure);

}  // namespace korva::util
