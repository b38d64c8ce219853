/*
 * Decodes minisign public keys and signatures and checks packages against them. Text passes
 * through decode_base64 and lines_of into fixed-size fields, and the first step that fails returns
 * its error text. Both verify_update overloads parse alike and end in verify_message, which needs
 * two valid Ed25519 signatures; they differ in where the signed message comes from. PackageHash
 * can be fed while a package arrives, so a prehashed signature needs no second read of the file.
 * verify_update hands out the trusted comment only after both signatures hold.
 */
#include "update/minisign.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include <sodium.h>

namespace korva::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// sodium_init returns 0 on first success, 1 when already initialised and -1 on failure, so both
// good results pass. The static runs it once, and a failure stays the answer for the rest of the
// process.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Lines without their terminators; a final line feed does not start an empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into text, so the caller's buffer must outlive them. A second line feed at the
  // end adds an empty line, which upsets the exact line counts the parsers demand.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // An unterminated last line must leave here: npos + 1 wraps to 0, so remove_prefix would drop
    // nothing and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

const std::uint8_t* bytes_of(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return std::unexpected(std::string("libsodium could not be initialised"));
  // Each full group of four characters yields three bytes, and three more cover a partial group. A
  // 56-character key line gets 56 / 4 * 3 + 3 = 45 bytes, of which the resize below keeps the 42
  // decoded.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first character it cannot decode and can still
  // return success. Comparing end with the end of the text turns trailing characters, even a line
  // feed, into an error.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected(std::string("invalid base64"));
  }
  out.resize(length);
  return out;
}

std::expected<PublicKey, std::string> parse_public_key_file(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return std::unexpected(std::string("invalid public key: expected a comment line and a key line"));
  }
  const auto raw = decode_base64(lines[1]);
  if (!raw) return std::unexpected("invalid public key: " + raw.error());
  // Two algorithm bytes, eight of key id and 32 of key make 42. Checking the total first keeps the
  // copies from offsets 2 and 10 inside the buffer.
  if (raw->size() != 2 + 8 + 32) return std::unexpected(std::string("invalid public key: wrong length"));
  if (raw->compare(0, 2, "Ed") != 0) return std::unexpected(std::string("invalid public key: unsupported algorithm"));
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), raw->data() + 10, key.key.size());
  return key;
}

std::expected<PublicKey, std::string> decode_public_key_setting(std::string_view base64) {
  const auto text = decode_base64(base64);
  if (!text) return std::unexpected("invalid public key: " + text.error());
  return parse_public_key_file(*text);
}

std::expected<Signature, std::string> parse_signature_file(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return std::unexpected(std::string("invalid signature: expected four lines with comments"));
  }
  const auto raw = decode_base64(lines[1]);
  if (!raw) return std::unexpected("invalid signature: " + raw.error());
  // The layout matches the key line except that 64 signature bytes follow the key id, 74 in all.
  if (raw->size() != 2 + 8 + 64) return std::unexpected(std::string("invalid signature: wrong length"));
  Signature signature;
  const auto algorithm = raw->substr(0, 2);
  // The two names differ only in the case of one letter. "Ed" leaves prehashed false, which makes
  // the signature cover the file's own bytes.
  if (algorithm == "ED") {
    signature.prehashed = true;
  } else if (algorithm != "Ed") {
    return std::unexpected(std::string("invalid signature: unsupported algorithm"));
  }
  std::memcpy(signature.key_id.data(), raw->data() + 2, signature.key_id.size());
  std::memcpy(signature.signature.data(), raw->data() + 10, signature.signature.size());
  // The prefix has to go because the global signature is checked over the comment text without it.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = decode_base64(lines[3]);
  if (!global) return std::unexpected("invalid signature: global signature: " + global.error());
  if (global->size() != 64) return std::unexpected(std::string("invalid signature: global signature: wrong length"));
  std::memcpy(signature.global_signature.data(), global->data(), signature.global_signature.size());
  return signature;
}

namespace {

// Ed25519 over the message (the file, or its hash for a prehashed signature), then the global signature.
std::expected<void, std::string> verify_message(const PublicKey& key, const Signature& signature,
                                                const std::uint8_t* message, std::size_t size) {
  if (crypto_sign_verify_detached(signature.signature.data(), message, size, key.key.data()) != 0) {
    return std::unexpected(std::string("signature verification failed"));
  }
  // The global signature binds the trusted comment to this very signature.
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  // The signed message is the 64 raw signature bytes followed directly by the comment, so changing
  // either one makes the check below fail.
  global_message += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(), bytes_of(global_message), global_message.size(),
                                  key.key.data()) != 0) {
    return std::unexpected(std::string("trusted comment verification failed"));
  }
  return {};
}

// Comparing key ids first gives a clearer error than a failed signature. A match alone proves
// nothing; verify_message still has to succeed.
std::expected<void, std::string> check_ready_and_key(const PublicKey& key, const Signature& signature) {
  if (!sodium_ready()) return std::unexpected(std::string("libsodium could not be initialised"));
  if (key.key_id != signature.key_id) {
    return std::unexpected(std::string("the signature was made with a different key"));
  }
  return {};
}

struct UpdateCheck {
  PublicKey key;
  Signature signature;
};

std::expected<UpdateCheck, std::string> parse_update_check(std::string_view public_key_setting,
                                                           std::string_view signature_base64) {
  const auto key = decode_public_key_setting(public_key_setting);
  if (!key) return std::unexpected(key.error());
  const auto signature_file = decode_base64(signature_base64);
  if (!signature_file) return std::unexpected("invalid signature: " + signature_file.error());
  auto signature = parse_signature_file(*signature_file);
  if (!signature) return std::unexpected(signature.error());
  return UpdateCheck{*key, std::move(*signature)};
}

}  // namespace

// libsodium is initialised before hashing starts. The result is dropped because a constructor has
// no error to return; check_ready_and_key reports the same stored failure before a digest is used.
PackageHash::PackageHash() {
  (void)sodium_ready();
  crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void PackageHash::update(std::string_view piece) { crypto_generichash_update(&state_, bytes_of(piece), piece.size()); }

std::array<std::uint8_t, 64> PackageHash::digest() const {
  // The length given to crypto_generichash_final must equal the one set at initialisation, and
  // BLAKE2b mixes that length into the hash, so the array size cannot change alone.
  static_assert(crypto_generichash_BYTES_MAX == 64);
  auto state = state_;  // finishing consumes the state; the hash stays usable
  std::array<std::uint8_t, 64> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature, std::string_view data) {
  if (auto ready = check_ready_and_key(key, signature); !ready) return ready;
  if (signature.prehashed) {
    PackageHash hash;
    hash.update(data);
    const auto digest = hash.digest();
    return verify_message(key, signature, digest.data(), digest.size());
  }
  return verify_message(key, signature, bytes_of(data), data.size());
}

std::expected<std::string, std::string> verify_update(std::string_view public_key_setting,
                                                      std::string_view signature_base64, std::string_view data) {
  auto check = parse_update_check(public_key_setting, signature_base64);
  if (!check) return std::unexpected(check.error());
  if (auto verified = verify(check->key, check->signature, data); !verified) return std::unexpected(verified.error());
  // Until verify has succeeded this comment is just text from the signature file, so it is
  // returned on this path only.
  return check->signature.trusted_comment;
}

std::expected<std::string, std::string> verify_update(std::string_view public_key_setting,
                                                      std::string_view signature_base64, const PackageFile& package) {
  auto check = parse_update_check(public_key_setting, signature_base64);
  if (!check) return std::unexpected(check.error());
  if (auto ready = check_ready_and_key(check->key, check->signature); !ready) return std::unexpected(ready.error());
  // The stored hash replaces a read of the file, so the caller must have taken it over exactly the
  // bytes that were written to disk.
  if (check->signature.prehashed) {
    auto verified = verify_message(check->key, check->signature, package.hash.data(), package.hash.size());
    if (!verified) return std::unexpected(verified.error());
  } else {
    // A legacy signature covers the whole file, so all of it is held in memory here; read_bytes
    // must be set for this branch.
    const auto bytes = package.read_bytes();
    if (!bytes) return std::unexpected(bytes.error());
    auto verified = verify_message(check->key, check->signature, bytes_of(*bytes), bytes->size());
    if (!verified) return std::unexpected(verified.error());
  }
  return check->signature.trusted_comment;
}

// Callers compare this text byte for byte. An offer spelled "v1.4.0" needs a signature comment
// ending in "v1.4.0", although parse_version treats it as equal to "1.4.0".
std::string update_trusted_comment(std::string_view version) {
  std::string comment = "korva launcher ";
  comment += version;
  return comment;
}

}  // namespace korva::update
