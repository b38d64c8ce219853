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
  switch (failure) {
    case Failure::is_directory:
      return os_error_text(EISDIR);
    case Failure::too_many_links:
      return os_error_text(ELOOP);
    case Failure::too_large:
      break;
  }
  return os_error_text(EFBIG);
}

}  // namespace korva::platform
