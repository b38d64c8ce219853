#pragma once
// An open file handed to libarchive through the platform's own reads and seeks, so the archive
// readers never see an operating-system handle.
#include <array>
#include <expected>
#include <string>

#include "platform/files.hpp"

#include <archive.h>

namespace korva::install {

class FileSource {
 public:
  explicit FileSource(platform::File& file) : file_(&file) {}
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // Opens `reader` on the file from its current position, with seeking for the seekable Zip
  // reader; failures land in the reader's error text.
  int open(archive* reader);

 private:
  static la_ssize_t on_read(archive* reader, void* self, const void** block);
  static la_int64_t on_seek(archive* reader, void* self, la_int64_t offset, int whence);
  static la_int64_t on_skip(archive* reader, void* self, la_int64_t request);

  platform::File* file_;
  std::array<char, 64 * 1024> block_{};
};

}  // namespace korva::install
