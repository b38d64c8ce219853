#include "install/extract.hpp"

#include "install/contained_tree.hpp"
#include "install/extract_shared.hpp"
#include "platform/file_io.hpp"
#include "platform/locale.hpp"

namespace korva::install {

namespace {

// Zip links may be followed at most four hops while placing later entries.
constexpr int kZipLinkHops = 4;
// Tar gets the usual operating-system limit for chains of links.
constexpr int kTarLinkHops = 40;

}  // namespace

std::expected<void, std::string> extract_game_archive(std::string_view format,
                                                      const std::filesystem::path& archive_path,
                                                      const std::filesystem::path& staging,
                                                      const std::function<void()>& on_entry) {
  const bool zip = format == "zip";
  // libarchive converts entry names through the thread's locale: UTF-8 names must survive a C locale.
  const platform::ScopedUtf8Conversions utf8_names;
  auto file = platform::open_read(archive_path);
  if (!file) return std::unexpected(file.error());
  if (auto made = platform::create_directories(staging); !made) return made;
  auto tree = ContainedTree::open(staging, zip ? kZipLinkHops : kTarLinkHops);
  if (!tree) return std::unexpected(tree.error());
  return zip ? extraction::extract_zip(*file, *tree, on_entry) : extraction::extract_tar_gz(*file, *tree, on_entry);
}

}  // namespace korva::install
