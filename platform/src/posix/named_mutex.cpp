/*
 * Builds a named lock from an exclusive flock on a file called after the name. The open descriptor
 * in handle_ is the lock: TryAcquire gets it without waiting for another holder, and Release or
 * the destructor closes it.
 */
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace platform {
namespace {

std::string LockPath(const std::string& name) {
  std::filesystem::path folder;
  if (const char* chosen = std::getenv("TARVO_LOCK_FOLDER")) folder = chosen;
  std::error_code ec;
  if (folder.empty()) folder = std::filesystem::temp_directory_path(ec);
  if (ec || folder.empty()) folder = "/tmp";
  return (folder / (name + ".lock")).string();
}

}  // namespace

NamedMutex::~NamedMutex() { Release(); }

bool NamedMutex::TryAcquire(const std::string& name) {
  // Any lock already held goes first, even if the new attempt then fails; otherwise retrying the
  // same name would collide with this object's own descriptor.
  Release();
  int fd = ::open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

void NamedMutex::Release() {
  if (handle_ == kNone) return;
  ::close(static_cast<int>(handle_));  // drops the lock
  handle_ = kNone;
}

}  // namespace platform
