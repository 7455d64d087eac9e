#include "platform/fs.h"

// Ownership of the open file is the same in both halves; only Close differs.
namespace platform {

File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(other.handle_), failure_(other.failure_) {
  other.handle_ = kInvalid;
  other.failure_ = Status();
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    failure_ = other.failure_;
    other.handle_ = kInvalid;
    other.failure_ = Status();
  }
  return *this;
}

}  // namespace platform
