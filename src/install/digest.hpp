#pragma once
// SHA-256 (the platform's engine): incremental hashing, hex rendering and the digest comparison.
#include <cstdint>
#include <expected>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/sha256.hpp"
#include "util/failure.hpp"

namespace korva::install {

class Sha256 {
 public:
  Sha256();

  void update(std::string_view bytes);
  // The 64 lower-case hex digits of everything fed so far; the state is spent afterwards.
  std::string finish_hex();

 private:
  platform::Sha256Engine engine_;
};

// 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

// Same length and equal after folding ASCII A-Z to lower case; nothing else is normalised.
bool digests_match(std::string_view computed, std::string_view expected);

// Streams the file through SHA-256; "Checksum mismatch for PATH." (code checksum_mismatch) when it differs,
// the OS text on I/O failures. on_block hears the size of every block read.
std::expected<void, util::Failure> verify_file_sha256(const std::filesystem::path& path, std::string_view expected,
                                                      const std::function<void(std::uint64_t)>& on_block = {});

}  // namespace korva::install
