/*
 * Moves a handle between owners; release leaves the source invalid, so its destructor closes
 * nothing.
 */
#include "platform/files.hpp"

namespace korva::platform {

File& File::operator=(File&& other) noexcept {
  // Without this check, self-assignment would close the handle.
  if (this != &other) {
    if (handle_ != invalid) close_native(handle_);
    handle_ = other.release();
  }
  return *this;
}

File::~File() {
  if (handle_ != invalid) close_native(handle_);
}

File::Native File::release() {
  const Native handle = handle_;
  handle_ = invalid;
  return handle;
}

}  // namespace korva::platform
