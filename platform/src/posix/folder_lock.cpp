#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/native_path.h"

namespace platform {
namespace {

int LockExclusive(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// The holder unlinks the file before it lets go, so a lock won on a file that
// is no longer the one at the path locks nothing: the path is opened again.
bool StillAtPath(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

FolderLock::~FolderLock() { Release(); }

FolderLock::Outcome FolderLock::TryAcquire(const std::string& folder, const std::string& fileName) {
  Release();
  const std::string path = ToNative(folder + "\\" + fileName);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return Outcome::kFailed;
    if (LockExclusive(fd) != 0) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(fd);
      return busy ? Outcome::kHeldElsewhere : Outcome::kFailed;
    }
    if (StillAtPath(fd, path)) {
      handle_ = fd;
      path_ = path;
      return Outcome::kHeld;
    }
    ::close(fd);
  }
  return Outcome::kFailed;
}

void FolderLock::Release() {
  if (handle_ == kNone) return;
  ::unlink(path_.c_str());  // while still held: a later holder makes a new file
  ::close(static_cast<int>(handle_));
  handle_ = kNone;
  path_.clear();
}

}  // namespace platform
