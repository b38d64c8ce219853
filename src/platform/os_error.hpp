#pragma once
// Operating-system failures as text: the system's description followed by " (os error N)".
#include <string>

namespace korva::platform {

// Text for an OS error code (errno on POSIX, GetLastError on Windows).
std::string os_error_text(int code);

// Text for the calling thread's most recent OS error.
std::string last_os_error_text();

// The system's own description of an error code, without the code suffix.
std::string os_error_description(int code);

// Failures the launcher detects itself but reports as the system would, with each system's own code.
enum class Failure {
  is_directory,    // a file was expected where a directory stands
  too_many_links,  // a chain of links is too long or loops
  too_large,       // a file is larger than the caller takes
};
std::string os_error_text(Failure failure);

}  // namespace korva::platform
