#pragma once
// SHA-256 over OpenSSL EVP: incremental hashing, hex rendering and the digest comparison.
#include <cstdint>
#include <expected>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace korva::install {

class Sha256 {
 public:
  Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  void update(std::string_view bytes);
  // The 64 lower-case hex digits of everything fed so far; the state is spent afterwards.
  std::string finish_hex();

 private:
  struct Free {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> context_;
};

// 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

// Same length and equal after folding ASCII A-Z to lower case; nothing else is normalised.
bool digests_match(std::string_view computed, std::string_view expected);

// Streams the file through SHA-256; "Checksum mismatch for PATH." when it differs, the OS text on I/O failures.
// on_block hears the size of every block read.
std::expected<void, std::string> verify_file_sha256(const std::filesystem::path& path, std::string_view expected,
                                                    const std::function<void(std::uint64_t)>& on_block = {});

}  // namespace korva::install
