#pragma once
#include <string_view>

namespace korva::host {

// The page-bridge script as built, with the platform and version filled in.
std::string_view bridge_script();

}  // namespace korva::host
