// One self-update as the launcher runs it (download, verify, hand over), except that the installer
// is not started: the update benchmark measures this program's peak memory.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sodium.h>

#include "update/updater.hpp"

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string rather
// than an error.
std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string base64(const std::string& bytes) {
  // The length from libsodium counts the terminating NUL: 3 input bytes need 4 characters plus the
  // NUL, so 5 are allocated and the resize below leaves 4.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit codes: 2 for a wrong argument count, 1 when the install fails, 0 once the installer's
  // path is printed.
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: korva-update-bench PACKAGE_URL SIGNATURE_FILE PUBLIC_KEY_FILE VERSION DOWNLOAD_PARENT\n");
    return 2;
  }
  korva::update::UpdaterSettings settings;
  settings.public_key = base64(read_file(argv[3]));
  settings.current_version = "0.0.1";
  settings.target = std::string(korva::update::current_target());
  settings.download_parent = argv[5];
  // The callback ignores the path it gets and reports success with 0, in place of starting a
  // process.
  korva::update::Updater updater(
      settings, [](const std::filesystem::path&) { return std::expected<std::uint32_t, std::string>(0U); });
  // The signature file is encoded just like the key file, so both files must hold the raw form,
  // not base64 text.
  const korva::update::UpdateOffer offer{argv[4], "", "", argv[1], base64(read_file(argv[2]))};
  const auto started = updater.install(offer);
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return 1;
  }
  std::printf("%s\n", started->installer.string().c_str());
  return 0;
}
