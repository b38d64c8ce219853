/*
 * Computes SHA-256 digests as hex text and compares them with expected ones. Bytes go into a
 * Sha256 through update in any number of pieces, and finish_hex ends the run, so each digest needs
 * its own object. The file check streams through the same class, keeping memory use at one block
 * whatever the file's size.
 */
#include "install/digest.hpp"

#include <vector>

#include "logs/panic.hpp"
#include "platform/file_io.hpp"

namespace korva::install {

Sha256::Sha256() { check(engine_.ready(), "SHA-256 engine starts"); }

void Sha256::update(std::string_view bytes) { check(engine_.update(bytes), "SHA-256 update succeeds"); }

std::string Sha256::finish_hex() {
  const auto digest = engine_.finish();
  check(digest.has_value(), "SHA-256 finish succeeds");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest->size() * 2U);
  // The high half comes first: byte 0xAF becomes "af".
  for (const unsigned char byte : *digest) {
    text.push_back(kHex[byte >> 4U]);
    text.push_back(kHex[byte & 0x0FU]);
  }
  return text;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish_hex();
}

bool digests_match(std::string_view computed, std::string_view expected) {
  // Equal lengths keep the loop's index inside both texts.
  if (computed.size() != expected.size()) return false;
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t position = 0; position < computed.size(); ++position) {
    if (fold(computed[position]) != fold(expected[position])) return false;
  }
  return true;
}

std::expected<void, util::Failure> verify_file_sha256(const std::filesystem::path& path, std::string_view expected,
                                                      const std::function<void(std::uint64_t)>& on_block) {
  auto file = platform::open_read(path);
  if (!file) return std::unexpected(file.error());
  Sha256 hash;
  std::vector<char> block(1U << 20U);
  for (;;) {
    auto count = platform::read_some(*file, block);
    if (!count) return std::unexpected(count.error());
    // A short read is hashed as it is; only a count of zero ends the loop, so an empty file is
    // compared by the digest of no bytes.
    if (*count == 0) break;
    hash.update(std::string_view(block.data(), *count));
    if (on_block) on_block(*count);
  }
  if (digests_match(hash.finish_hex(), expected)) return {};
  return std::unexpected(
      util::Failure(util::ErrorCode::checksum_mismatch, "Checksum mismatch for " + platform::display_path(path) + "."));
}

}  // namespace korva::install
