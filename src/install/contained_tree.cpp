/*
 * Resolves paths component by component beneath one base directory, expanding symlinks itself
 * instead of leaving them to the OS. Names are split into Components, resolve walks them against
 * the disk, and path_of and create_directories join the result onto the base. An absolute link
 * target, or a ".." above the base, ends the walk with an error.
 */
#include "install/contained_tree.hpp"

#include <deque>

#include "platform/file_io.hpp"
#include "platform/utf8.hpp"

namespace korva::install {
namespace fs = std::filesystem;

namespace {

// Path components split at any of the separators, with empty and "." components dropped.
Components split_components(std::string_view text, std::string_view separators) {
  Components parts;
  std::size_t start = 0;
  // The bound includes text.size(), so empty text or a trailing separator yields one last empty
  // part, which is dropped.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

// Link targets are read as the OS reads them: "/" separates, a leading "/" makes them absolute.
Components split_link_target(std::string_view target) { return split_components(target, "/"); }

}  // namespace

// Leading separators vanish and ".." is kept for resolve to judge: "/a\\.\\../b" gives "a", "..",
// "b".
Components split_entry_name(std::string_view name) { return split_components(name, "/\\"); }

bool is_absolute_link_target(std::string_view target) {
  const bool drive = target.size() >= 2 && target[1] == ':' &&
                     ((target[0] >= 'A' && target[0] <= 'Z') || (target[0] >= 'a' && target[0] <= 'z'));
  return drive || target.starts_with('/') || target.starts_with('\\');
}

std::expected<ContainedTree, std::string> ContainedTree::open(const fs::path& base, int max_link_hops) {
  auto canonical = platform::canonical_path(base);
  if (!canonical) return std::unexpected(canonical.error());
  return ContainedTree(std::move(*canonical), max_link_hops);
}

fs::path ContainedTree::path_of(const Components& real) const {
  fs::path path = base_;
  for (const auto& part : real) path /= platform::path_from_utf8(part);
  return path;
}

// `start` must already be resolved, as its links are not looked at again. With start "a", rest
// "link/f" and a/link pointing to "../b", the link's parts go in front of "f", ".." removes "a",
// and the result is "b/f".
std::expected<Components, ResolveFailure> ContainedTree::resolve(const Components& start, const Components& rest,
                                                                 bool follow_last) const {
  Components real = start;
  std::deque<std::string> pending(rest.begin(), rest.end());
  int hops = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Everything in `real` is a plain directory, so ".." is simply its parent.
      if (real.empty()) return std::unexpected(ResolveFailure{ResolveError::escapes, {}});
      real.pop_back();
      continue;
    }
    real.push_back(part);
    // Without follow_last a link in last place is kept as itself, so the caller can act on the
    // link and not its target.
    if (!pending.empty() || follow_last) {
      const fs::path here = path_of(real);
      if (platform::entry_kind(here) != platform::EntryKind::symlink) continue;
      // Counts links over the whole walk, which also ends cycles: with a maximum of 2, the third
      // link fails.
      if (++hops > max_link_hops_) return std::unexpected(ResolveFailure{ResolveError::too_deep, {}});
      auto target = platform::read_link(here);
      if (!target) return std::unexpected(ResolveFailure{ResolveError::io, target.error()});
      if (is_absolute_link_target(*target)) return std::unexpected(ResolveFailure{ResolveError::escapes, {}});
      real.pop_back();
      const Components target_parts = split_link_target(*target);
      pending.insert(pending.begin(), target_parts.begin(), target_parts.end());
    }
  }
  return real;
}

// Works from the base downwards, so each parent is made before its child; the first failure ends
// it and leaves the directories made so far.
std::expected<void, std::string> ContainedTree::create_directories(const Components& real) const {
  fs::path path = base_;
  for (const auto& part : real) {
    path /= platform::path_from_utf8(part);
    if (auto made = platform::make_directory(path); !made) return made;
  }
  return {};
}

}  // namespace korva::install
