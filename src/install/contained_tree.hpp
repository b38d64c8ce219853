#pragma once
// A directory tree that extraction may write into but never out of: paths are resolved one component
// at a time against what is really on disk, following existing links a bounded number of hops, and
// refused the moment they would leave the base directory.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korva::install {

using Components = std::vector<std::string>;

// Splits an archive entry name at both "/" and "\" (the game's platform reads both), dropping empty and "." parts.
Components split_entry_name(std::string_view name);

// Absolute here or on Windows ("/x", "\\x", "C:x"). The staged tree is renamed into place, so such a
// target never leads inside the game whatever it names today: it counts as escaping.
bool is_absolute_link_target(std::string_view target);

enum class ResolveError { escapes, too_deep, io };

struct ResolveFailure {
  ResolveError error;
  std::string detail;  // the OS text for io failures
};

class ContainedTree {
 public:
  // The base must exist; it is canonicalised once.
  static std::expected<ContainedTree, std::string> open(const std::filesystem::path& base, int max_link_hops);

  [[nodiscard]] const std::filesystem::path& base() const { return base_; }
  [[nodiscard]] std::filesystem::path path_of(const Components& real) const;

  // Where the components really lead, as plain directory names below the base (no links left in
  // them). Links met on the way are followed; the last component only when follow_last.
  [[nodiscard]] std::expected<Components, ResolveFailure> resolve(const Components& start, const Components& rest,
                                                                  bool follow_last) const;

  // Creates every missing directory of a resolved path.
  [[nodiscard]] std::expected<void, std::string> create_directories(const Components& real) const;

 private:
  ContainedTree(std::filesystem::path base, int max_link_hops)
      : base_(std::move(base)), max_link_hops_(max_link_hops) {}
  std::filesystem::path base_;
  int max_link_hops_;
};

}  // namespace korva::install
