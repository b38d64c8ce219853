#pragma once
// A gzip stream read through zlib, which checks every member's CRC-32 and length trailer (the tar
// reader's own gzip filter does not), handed to libarchive as the plain tar it carries.
#include <zlib.h>

#include <array>
#include <expected>
#include <string>

#include "platform/files.hpp"

#include <archive.h>

namespace korva::install {

class GzipSource {
 public:
  explicit GzipSource(platform::File& file);
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;
  ~GzipSource();

  // Opens `reader` on the decompressed bytes; failures land in the reader's error text.
  int open(archive* reader);

  // Decompresses what the tar reader left unread, so the last trailer is checked too.
  std::expected<void, std::string> finish();

 private:
  static la_ssize_t on_read(archive* reader, void* self, const void** block);
  // The next decompressed block: its size, 0 at the end, or the error text.
  std::expected<std::size_t, std::string> next_block();
  std::expected<bool, std::string> refill();

  platform::File* file_;
  z_stream stream_{};
  bool ready_ = false;
  bool member_ended_ = false;
  bool input_ended_ = false;
  std::array<unsigned char, 32 * 1024> input_{};
  std::array<unsigned char, 64 * 1024> output_{};
};

}  // namespace korva::install
