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
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

bool HoldsMarker(int fd) {
  char text[sizeof kFolderLockMarker] = {};
  const ssize_t got = ::pread(fd, text, sizeof text, 0);
  return got >= 0 && IsLockMarker(text, static_cast<std::size_t>(got));
}

// A new lock file, marked and locked before it appears at path (a link from
// a private name), so that no one ever meets it empty. -2: path is taken.
int MakeLockFile(const std::string& path) {
  const std::string temporary = path + "." + std::to_string(::getpid()) + ".new";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  const std::size_t size = sizeof kFolderLockMarker - 1;
  const bool ready = ::write(fd, kFolderLockMarker, size) == static_cast<ssize_t>(size) && LockExclusive(fd) == 0;
  const int linked = ready ? ::link(temporary.c_str(), path.c_str()) : -1;
  const int error = errno;
  ::unlink(temporary.c_str());
  if (linked == 0) return fd;
  ::close(fd);
  return ready && error == EEXIST ? -2 : -1;
}

}  // namespace

FolderLock::~FolderLock() { Release(); }

FolderLock::Outcome FolderLock::TryAcquire(const std::string& folder, const std::string& fileName) {
  Release();
  const std::string path = ToNative(folder + "\\" + fileName);
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = MakeLockFile(path);
    if (fd == -1) return Outcome::kFailed;
    if (fd == -2) {
      struct stat named {};
      if (::lstat(path.c_str(), &named) != 0) continue;  // gone meanwhile
      if (!S_ISREG(named.st_mode)) return Outcome::kNotALockFile;
      fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0 && errno == ENOENT) continue;
      if (fd < 0) return Outcome::kNotALockFile;
      if (LockExclusive(fd) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Outcome::kHeldElsewhere : Outcome::kFailed;
      }
      if (!HoldsMarker(fd)) {
        ::close(fd);
        return Outcome::kNotALockFile;
      }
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
