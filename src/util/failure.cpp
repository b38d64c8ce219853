/*
 * Turns failure codes into their stable names and prints a failure as its text followed by that
 * name in brackets.
 */
#include "util/failure.hpp"

#include <ostream>

namespace korva::util {

std::string_view error_code_name(ErrorCode code) {
  // With no default label, compilers can warn when a new code lacks a case. A value outside the
  // enumerators reaches the final return and reads as "failed".
  switch (code) {
    case ErrorCode::failed:
      return "failed";
    case ErrorCode::unknown_command:
      return "unknown_command";
    case ErrorCode::invalid_args:
      return "invalid_args";
    case ErrorCode::refused:
      return "refused";
    case ErrorCode::host_only:
      return "host_only";
    case ErrorCode::internal:
      return "internal";
    case ErrorCode::paused:
      return "paused";
    case ErrorCode::canceled:
      return "canceled";
    case ErrorCode::checksum_mismatch:
      return "checksum_mismatch";
    case ErrorCode::no_space:
      return "no_space";
    case ErrorCode::not_found:
      return "not_found";
    case ErrorCode::unavailable:
      return "unavailable";
  }
  return "failed";
}

std::ostream& operator<<(std::ostream& out, const Failure& failure) {
  return out << failure.text << " [" << error_code_name(failure.code) << ']';
}

}  // namespace korva::util
