/*
 * Appends the number to the description: code 2 ends in "(os error 2)".
 */
#include "platform/os_error.hpp"

namespace korva::platform {

std::string os_error_text(int code) { return os_error_description(code) + " (os error " + std::to_string(code) + ")"; }

}  // namespace korva::platform
