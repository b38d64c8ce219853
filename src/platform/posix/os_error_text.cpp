#include <cerrno>
#include <cstring>

#include "platform/os_error.hpp"

namespace korva::platform {

std::string os_error_description(int code) {
  char buffer[256] = {};
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string("Unknown error");
}

std::string last_os_error_text() { return os_error_text(errno); }

std::string os_error_text(Failure failure) {
  return os_error_text(failure == Failure::is_directory ? EISDIR : ELOOP);
}

}  // namespace korva::platform
