#pragma once
// Minisign public keys and signatures, verified with libsodium (Ed25519, BLAKE2b-512).
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <sodium.h>

namespace korva::update {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the file
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without the "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

// The two-line public-key file: an untrusted comment, then the Base64 key line.
std::expected<PublicKey, std::string> parse_public_key_file(std::string_view text);

// The build setting: standard Base64 of the public-key file.
std::expected<PublicKey, std::string> decode_public_key_setting(std::string_view base64);

// The four-line signature file (untrusted comment, signature, trusted comment, global signature).
std::expected<Signature, std::string> parse_signature_file(std::string_view text);

// Checks the key id, the signature over the data and the global signature over the trusted comment.
std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature, std::string_view data);

// The whole check as the updater needs it: the key setting, the Base64 of the signature file, the bytes.
// Answers the verified trusted comment.
std::expected<std::string, std::string> verify_update(std::string_view public_key_setting,
                                                      std::string_view signature_base64, std::string_view data);

// The BLAKE2b-512 hash that a prehashed signature covers, fed piece by piece as a package streams in.
class PackageHash {
 public:
  PackageHash();
  void update(std::string_view piece);
  [[nodiscard]] std::array<std::uint8_t, 64> digest() const;

 private:
  crypto_generichash_state state_{};
};

// A downloaded package as its check needs it: the hash taken while it streamed in, and its bytes on
// request, which only a legacy signature needs (it covers the whole file, checked in one piece).
struct PackageFile {
  std::array<std::uint8_t, 64> hash{};
  std::function<std::expected<std::string, std::string>()> read_bytes;
};

// verify_update for a package on disk: the same checks, answers and texts.
std::expected<std::string, std::string> verify_update(std::string_view public_key_setting,
                                                      std::string_view signature_base64, const PackageFile& package);

// The trusted comment an update package's signature carries: "korva launcher " and the offered version,
// so a genuinely signed old package cannot be offered under a newer version.
std::string update_trusted_comment(std::string_view version);

// Standard Base64 with padding, strictly decoded (no whitespace, no missing padding).
std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace korva::update
