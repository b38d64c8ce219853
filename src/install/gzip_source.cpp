/*
 * Decompresses a gzip file block by block and hands the result to libarchive. on_read asks
 * next_block for output, which refills the input when zlib has used it up and runs inflate until
 * some bytes come out. Two flags carry the state between calls: whether a member has just ended
 * and whether the file has. finish goes on with the same loop once the reader has stopped.
 */
#include "install/gzip_source.hpp"

#include <cerrno>
#include <span>

#include "platform/file_io.hpp"

namespace korva::install {

namespace {
constexpr unsigned char kGzipMagic = 0x1f;
// zlib reads the gzip header and checks the trailer itself when the window bits say so.
constexpr int kGzipWindowBits = 16 + MAX_WBITS;
}  // namespace

// A failed setup is only remembered here; next_block reports it on the first read.
GzipSource::GzipSource(platform::File& file) : file_(&file) {
  ready_ = inflateInit2(&stream_, kGzipWindowBits) == Z_OK;
}

GzipSource::~GzipSource() {
  if (ready_) inflateEnd(&stream_);
}

int GzipSource::open(archive* reader) {
  return archive_read_open(reader, this, nullptr, &GzipSource::on_read, nullptr);
}

la_ssize_t GzipSource::on_read(archive* reader, void* self, const void** block) {
  auto* source = static_cast<GzipSource*>(self);
  auto size = source->next_block();
  if (!size) {
    archive_set_error(reader, EIO, "%s", size.error().c_str());
    return ARCHIVE_FATAL;
  }
  *block = source->output_.data();
  return static_cast<la_ssize_t>(*size);
}

std::expected<bool, std::string> GzipSource::refill() {
  auto got = platform::read_some(*file_, std::span<char>(reinterpret_cast<char*>(input_.data()), input_.size()));
  if (!got) return std::unexpected(got.error());
  stream_.next_in = input_.data();
  stream_.avail_in = static_cast<uInt>(*got);
  // Tells an input buffer that needs refilling from one that stays empty for good.
  if (*got == 0) input_ended_ = true;
  return *got > 0;
}

std::expected<std::size_t, std::string> GzipSource::next_block() {
  if (!ready_) return std::unexpected(std::string("could not set up the gzip decompressor"));
  for (;;) {
    if (stream_.avail_in == 0 && !input_ended_) {
      if (auto filled = refill(); !filled) return std::unexpected(filled.error());
    }
    if (member_ended_) {
      // Block padding after the last member is zeros, as gzip itself accepts them.
      while (stream_.avail_in > 0 && stream_.next_in[0] == 0) {
        ++stream_.next_in;
        --stream_.avail_in;
      }
      if (stream_.avail_in == 0) {
        if (input_ended_) return 0;
        // Zero padding can run past the input buffer, so more is read before deciding that the
        // data has ended.
        continue;
      }
      // Concatenated members are one stream; anything else after a member is damage.
      if (stream_.next_in[0] != kGzipMagic) return std::unexpected(std::string("trailing garbage after gzip data"));
      if (inflateReset(&stream_) != Z_OK) return std::unexpected(std::string("could not reset the gzip decompressor"));
      member_ended_ = false;
    }
    // Each round writes from the start of the buffer, so a returned block must be used before the
    // next call.
    stream_.next_out = output_.data();
    stream_.avail_out = static_cast<uInt>(output_.size());
    const int status = inflate(&stream_, Z_NO_FLUSH);
    const std::size_t produced = output_.size() - stream_.avail_out;
    if (status == Z_STREAM_END) {
      member_ended_ = true;
    } else if (status == Z_BUF_ERROR && stream_.avail_in == 0 && input_ended_) {
      // Z_BUF_ERROR alone only means no progress; with the file used up inside a member, the data
      // is cut short. An empty file ends here too.
      return std::unexpected(std::string("unexpected end of gzip data"));
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      return std::unexpected(std::string(stream_.msg != nullptr ? stream_.msg : "damaged gzip data"));
    }
    // A return of 0 would mean the end to the caller, so a round without output loops again.
    if (produced > 0) return produced;
  }
}

std::expected<void, std::string> GzipSource::finish() {
  for (;;) {
    auto size = next_block();
    if (!size) return std::unexpected(size.error());
    if (*size == 0) return {};
  }
}

}  // namespace korva::install
