#pragma once
#include <string_view>

namespace korva::platform {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or code points above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace korva::platform
