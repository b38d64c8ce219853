#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace korva::platform {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or code points above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Text and paths meet only here. The launcher's text is UTF-8; a path built from a narrow string
// would take the system's code page on Windows, so every path made from text and every text made
// from a path goes through these two (byte for byte on POSIX).
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace korva::platform
