/*
 * Runs verify_update over good, tampered and malformed signatures made from fixture files on disk.
 * It takes the key setting and the signature as Base64 of whole minisign files, and the package
 * either as bytes or as a PackageFile, a hash with a way to read the data back. It returns the
 * trusted comment or an error text. Tampered copies are split into lines, changed in one place and
 * encoded again, so that a case gets past the outer decoding and reaches the check it is meant
 * for.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/temp_env.hpp"
#include "test_files.hpp"
#include "update/minisign.hpp"

namespace korva::update {
namespace {

using test::base64;
using test::kSignatures;
using test::read_file;

// A final newline adds no empty line: "a\nb\n" gives "a" and "b". That keeps line counts right for
// the cases that cut or extend a file.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    // Without a further newline, end - start is a huge count, which substr cuts to the rest of the
    // text.
    lines.push_back(text.substr(start, end - start));
    // Must come before the next step: npos + 1 wraps to 0 and the loop would start over without
    // end.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Undoes split_lines for a text that ends in a newline; one without it gains it.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Decodes the signature line, lets the case change its bytes, and encodes it again.
std::string with_signature_bytes(const std::string& file, const std::function<void(std::string&)>& change) {
  auto lines = split_lines(file);
  auto raw = decode_base64(lines[1]);
  EXPECT_TRUE(raw);
  change(*raw);
  lines[1] = base64(*raw);
  return join_lines(lines);
}

// GoogleTest builds a new fixture object for each test, so the files are read afresh and a change
// to a member cannot reach another test.
class MinisignTest : public ::testing::Test {
 protected:
  std::string key_setting_ = base64(read_file(kSignatures / "good.pub"));
  std::string package_ = read_file(kSignatures / "package.bin");
  std::string prehashed_ = read_file(kSignatures / "prehashed.minisig");
  std::string legacy_ = read_file(kSignatures / "legacy.minisig");
};

TEST_F(MinisignTest, KeySettingIsTheBase64OfThePublicKeyFile) {
  // 152 characters are 38 groups of four, which stand for 112 to 114 bytes: the whole key file
  // with its comment line, not just the key line.
  EXPECT_EQ(key_setting_.size(), 152U);
  EXPECT_TRUE(decode_public_key_setting(key_setting_));
}

TEST_F(MinisignTest, GoodPackagesPass) {
  for (const auto* signature : {&prehashed_, &legacy_}) {
    const auto verdict = verify_update(key_setting_, base64(*signature), package_);
    EXPECT_TRUE(verdict) << verdict.error();
  }
  // The answer is the verified trusted comment, which the updater matches against the offered version.
  EXPECT_EQ(verify_update(key_setting_, base64(prehashed_), package_), update_trusted_comment("0.2.0"));
  // The parser tells the two signature formats apart by the algorithm tag; the flag decides
  // whether the package's hash or its full bytes are checked.
  EXPECT_TRUE(parse_signature_file(prehashed_)->prehashed);
  EXPECT_FALSE(parse_signature_file(legacy_)->prehashed);
}

TEST_F(MinisignTest, TamperingFails) {
  std::string changed_package = package_;
  // Flips one bit in the middle and keeps the length, so only the signature check can notice.
  changed_package[changed_package.size() / 2] ^= 0x01;
  const std::string other_key = base64(read_file(kSignatures / "other.pub"));
  const std::string other_signature = read_file(kSignatures / "other.minisig");

  // The decoded signature line holds the algorithm tag in bytes 0 and 1, the key id in bytes 2 to
  // 9 and the signature after that. So raw[5] changes the key id and raw[40] the signature itself.
  // A key id that does not match has its own error, distinct from a failed signature.
  const struct {
    const char* what;
    std::string key;
    std::string signature_file;
    std::string data;
    const char* error;
  } cases[] = {
      {"one byte of the package", key_setting_, prehashed_, changed_package, "signature verification failed"},
      {"one byte of the package (legacy)", key_setting_, legacy_, changed_package, "signature verification failed"},
      {"the trusted comment", key_setting_,
       [&] {
         auto lines = split_lines(prehashed_);
         // The package signature does not cover this line; the global signature on the fourth line
         // does, which is why the error is a different one.
         lines[2] += "!";
         return join_lines(lines);
       }(),
       package_, "trusted comment verification failed"},
      {"the key id", key_setting_, with_signature_bytes(prehashed_, [](std::string& raw) { raw[5] ^= 0x10; }), package_,
       "the signature was made with a different key"},
      {"a wrong key", other_key, prehashed_, package_, "the signature was made with a different key"},
      {"another key's signature", key_setting_, other_signature, package_,
       "the signature was made with a different key"},
      {"the signature bytes", key_setting_, with_signature_bytes(prehashed_, [](std::string& raw) { raw[40] ^= 0x01; }),
       package_, "signature verification failed"},
      {"an algorithm tag Eb", key_setting_, with_signature_bytes(prehashed_, [](std::string& raw) { raw[1] = 'b'; }),
       package_, "invalid signature: unsupported algorithm"},
      {"an algorithm tag ed", key_setting_, with_signature_bytes(legacy_, [](std::string& raw) { raw[0] = 'e'; }),
       package_, "invalid signature: unsupported algorithm"},
      {"a truncated signature", key_setting_,
       with_signature_bytes(prehashed_, [](std::string& raw) { raw.resize(raw.size() - 3); }), package_,
       "invalid signature: wrong length"},
      {"a signature line that is not Base64", key_setting_,
       [&] {
         auto lines = split_lines(prehashed_);
         lines[1][10] = '*';
         return join_lines(lines);
       }(),
       package_, "invalid signature: invalid base64"},
      {"a global signature cut short", key_setting_,
       [&] {
         auto lines = split_lines(prehashed_);
         // A full global signature has 64 bytes. The 60 kept here are encoded again, so the line
         // is still valid Base64 and the length check is what fails.
         lines[3] = base64(decode_base64(lines[3])->substr(0, 60));
         return join_lines(lines);
       }(),
       package_, "invalid signature: global signature: wrong length"},
      {"a file cut after two lines", key_setting_,
       [&] {
         auto lines = split_lines(prehashed_);
         lines.resize(2);
         return join_lines(lines);
       }(),
       package_, "invalid signature: expected four lines with comments"},
  };
  for (const auto& c : cases) {
    const auto verdict = verify_update(c.key, base64(c.signature_file), c.data);
    ASSERT_FALSE(verdict) << c.what;
    EXPECT_EQ(verdict.error(), c.error) << c.what;
  }
}

TEST_F(MinisignTest, MalformedSettingsAndWrappersFail) {
  // Here the signature goes in as it stands, without the Base64 step of the tampering cases, so
  // the wrapper itself can be broken. An empty field or key counts as valid Base64 of nothing and
  // fails later, at the line count.
  const struct {
    const char* what;
    std::string key;
    std::string signature_base64;
    const char* error;
  } cases[] = {
      {"signature field not Base64", key_setting_, "not base64!", "invalid signature: invalid base64"},
      {"signature field without padding", key_setting_, base64(prehashed_).substr(0, base64(prehashed_).size() - 1),
       "invalid signature: invalid base64"},
      {"empty signature field", key_setting_, "", "invalid signature: expected four lines with comments"},
      {"key setting not Base64", "####", base64(prehashed_), "invalid public key: invalid base64"},
      {"empty key setting", "", base64(prehashed_), "invalid public key: expected a comment line and a key line"},
      {"key file with a third line", base64(read_file(kSignatures / "good.pub") + "extra\n"), base64(prehashed_),
       "invalid public key: expected a comment line and a key line"},
  };
  for (const auto& c : cases) {
    const auto verdict = verify_update(c.key, c.signature_base64, package_);
    ASSERT_FALSE(verdict) << c.what;
    EXPECT_EQ(verdict.error(), c.error) << c.what;
  }
}

TEST_F(MinisignTest, AStreamedPackageIsCheckedAsItsBytesAre) {
  std::string changed_package = package_;
  changed_package[changed_package.size() / 2] ^= 0x01;
  // Hashed in uneven pieces, as a download delivers them.
  const auto streamed = [](const std::string& data) {
    PackageHash hash;
    // The last piece may be shorter, since substr stops at the end: 20 bytes would go in as 7, 7
    // and 6.
    for (std::size_t at = 0; at < data.size(); at += 7) hash.update(std::string_view(data).substr(at, 7));
    // The reader holds its own copy of the data, so it still works after this lambda has returned.
    return PackageFile{hash.digest(), [data] { return std::expected<std::string, std::string>(data); }};
  };
  const struct {
    const char* what;
    std::string signature_file;
    std::string data;
  } cases[] = {
      {"prehashed", prehashed_, package_},
      {"legacy", legacy_, package_},
      {"prehashed, one byte changed", prehashed_, changed_package},
      {"legacy, one byte changed", legacy_, changed_package},
      {"another key's signature", read_file(kSignatures / "other.minisig"), package_},
      {"minisign's own trusted comment", read_file(kSignatures / "unbound.minisig"), package_},
  };
  for (const auto& c : cases) {
    // Compares the whole result, so a failing case must also give the same error text both ways.
    // The expected outcome of each case is left to the other tests.
    EXPECT_EQ(verify_update(key_setting_, base64(c.signature_file), streamed(c.data)),
              verify_update(key_setting_, base64(c.signature_file), c.data))
        << c.what;
  }

  // Only a legacy signature reads the file back; a prehashed one is checked from the hash alone.
  const PackageFile unreadable{streamed(package_).hash,
                               [] { return std::expected<std::string, std::string>(std::unexpected("unreadable")); }};
  EXPECT_EQ(verify_update(key_setting_, base64(prehashed_), unreadable), update_trusted_comment("0.2.0"));
  // The reader's error comes back unchanged, which shows that the legacy path did call it.
  const auto legacy = verify_update(key_setting_, base64(legacy_), unreadable);
  ASSERT_FALSE(legacy);
  EXPECT_EQ(legacy.error(), "unreadable");
}

TEST_F(MinisignTest, PublicKeyWithAnotherAlgorithmFails) {
  auto lines = split_lines(read_file(kSignatures / "good.pub"));
  auto raw = *decode_base64(lines[1]);
  // Turns the key's tag into "ED", which is valid on a prehashed signature but not on a key. The
  // text goes straight to parse_public_key_file, so it needs no outer Base64.
  raw[1] = 'D';
  lines[1] = base64(raw);
  const auto key = parse_public_key_file(join_lines(lines));
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), "invalid public key: unsupported algorithm");
}

}  // namespace
}  // namespace korva::update
