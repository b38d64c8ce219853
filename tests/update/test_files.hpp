#pragma once
// Reading the signature fixtures and re-encoding tampered copies of them.
#include <filesystem>
#include <string>

#include <sodium.h>

namespace korva::test {

inline const std::filesystem::path kSignatures = KORVA_TEST_SIGNATURES;

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace korva::test
