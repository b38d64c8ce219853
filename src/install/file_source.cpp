/*
 * Feeds libarchive from an open platform file through callbacks that share one file position and
 * one block buffer. The object's own address is registered with the reader, so it must outlive the
 * reading. A failed read or seek becomes the reader's error text and ARCHIVE_FATAL.
 */
#include "install/file_source.hpp"

#include <cerrno>
#include <cstdio>
#include <span>

#include "platform/file_io.hpp"

namespace korva::install {

int FileSource::open(archive* reader) {
  archive_read_set_callback_data(reader, this);
  archive_read_set_read_callback(reader, &FileSource::on_read);
  archive_read_set_seek_callback(reader, &FileSource::on_seek);
  archive_read_set_skip_callback(reader, &FileSource::on_skip);
  // Comes last because it starts reading at once to recognise the format. No close callback is
  // set, so the file stays open for its owner.
  return archive_read_open1(reader);
}

la_ssize_t FileSource::on_read(archive* reader, void* self, const void** block) {
  auto* source = static_cast<FileSource*>(self);
  auto got = platform::read_some(*source->file_, std::span<char>(source->block_));
  if (!got) {
    archive_set_error(reader, EIO, "%s", got.error().c_str());
    return ARCHIVE_FATAL;
  }
  *block = source->block_.data();
  // A count of 0 tells libarchive that the file has ended.
  return static_cast<la_ssize_t>(*got);
}

la_int64_t FileSource::on_seek(archive* reader, void* self, la_int64_t offset, int whence) {
  auto* source = static_cast<FileSource*>(self);
  const auto from = whence == SEEK_SET   ? platform::SeekFrom::start
                    : whence == SEEK_CUR ? platform::SeekFrom::current
                                         : platform::SeekFrom::end;
  auto position = platform::seek(*source->file_, offset, from);
  if (!position) {
    archive_set_error(reader, EIO, "%s", position.error().c_str());
    return ARCHIVE_FATAL;
  }
  return static_cast<la_int64_t>(*position);
}

la_int64_t FileSource::on_skip(archive* reader, void* self, la_int64_t request) {
  auto* source = static_cast<FileSource*>(self);
  auto before = platform::seek(*source->file_, 0, platform::SeekFrom::current);
  // If the first seek failed, its error is copied here, so one check covers both.
  auto after = before ? platform::seek(*source->file_, request, platform::SeekFrom::current) : before;
  if (!after) {
    archive_set_error(reader, EIO, "%s", after.error().c_str());
    return ARCHIVE_FATAL;
  }
  // libarchive wants the distance moved, not the position: from 1000 to 1500 is 500.
  return static_cast<la_int64_t>(*after - *before);
}

}  // namespace korva::install
