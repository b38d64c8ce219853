#pragma once
// Hostile archives in a table: each is unpacked into a fresh staging folder and must leave a folder
// beside it (holding only its "secret" file) untouched.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/archives.hpp"
#include "support/temp_env.hpp"

namespace korva::test {

// A data folder with an empty staging folder to unpack into and an empty folder beside it that no
// archive may reach.
class StagingTest : public TempDataTest {
 protected:
  void SetUp() override;

  std::filesystem::path staging_;
  std::filesystem::path outside_;
};

struct Hostile {
  std::string label;
  std::string format;
  std::vector<ArchiveEntry> entries;
  std::string error;  // empty: succeeds
  std::string kept;   // a file that must exist in staging afterwards
};

// Checks each case's answer, the file it keeps and the outside folder; after_each adds checks of its own.
void expect_contained(const std::vector<Hostile>& cases, const std::filesystem::path& archive_dir,
                      const std::filesystem::path& staging, const std::filesystem::path& outside,
                      const std::function<void(const std::string& label)>& after_each = {});

}  // namespace korva::test
