#include "posix/registry_transaction.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/registry.h"
#include "posix/registry_file_format.h"
#include "common/noted_failure.h"
#include "posix/system_error.h"

namespace platform::registry_store {
namespace {

// Relative folders are passed over, so the store does not depend on the working directory. An
// empty result means there is no place for it, and the transaction fails.
std::string StorePath() {
  const char* file = std::getenv("TARVO_REGISTRY_FILE");
  if (file && *file) return file;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/tarvo/registry.dat";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/tarvo/registry.dat";
  return std::string();
}

void MakeParentFolders(const std::string& path) {
  // Starts past the leading slash: "/a/b/f" makes "/a" and "/a/b". A failure shows when the lock
  // file is opened.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

std::int32_t Load(const std::string& path, Store& store) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing file is an empty store, not an error.
  if (fd < 0) return errno == ENOENT ? kErrorSuccess : kErrorRegistryIoFailed;
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      ::close(fd);
      return kErrorRegistryIoFailed;
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return Parse(text, store) ? kErrorSuccess : kErrorRegistryCorrupt;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t count = ::write(fd, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, or the loop might never end.
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

// Only the holder of the exclusive lock writes, so one temporary name serves.
std::int32_t Save(const std::string& path, const Store& store) {
  std::string temporary = path + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    ErrnoFailure();
    return kErrorRegistryIoFailed;
  }
  bool ok = WriteAll(fd, Serialize(store)) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ErrnoFailure();  // the store's own cause (a full disk, say), before the unlink's
    ::unlink(temporary.c_str());
    return kErrorRegistryIoFailed;
  }
  // The rename is on the disk only once its folder is; the change is made
  // either way, so a folder that cannot be flushed fails nothing.
  const std::size_t slash = path.find_last_of('/');
  const int folder = ::open(slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1).c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return kErrorSuccess;
}

}  // namespace

std::int32_t TransactWith(Access access, Step step, void* context) {
  std::string path = StorePath();
  if (path.empty()) return kErrorRegistryIoFailed;
  if (access == Access::Change) MakeParentFolders(path);
  Store store;
  bool changed = false;
  int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) {
    // No folder yet: nothing was ever stored, so a reader sees an empty store.
    if (access == Access::Read && errno == ENOENT) return step(context, store, changed);
    ErrnoFailure();
    return kErrorRegistryIoFailed;
  }
  while (::flock(lock, access == Access::Change ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) {
      ::close(lock);
      return kErrorRegistryIoFailed;
    }
  }
  std::int32_t status = Load(path, store);
  if (status == kErrorSuccess) {
    status = step(context, store, changed);
    if (changed && access == Access::Change) {
      std::int32_t saved = Save(path, store);
      if (saved != kErrorSuccess) status = saved;
    }
  }
  ::close(lock);  // also lets go of the lock
  return access == Access::Change ? NoteRegistryResult(status) : status;
}

}  // namespace platform::registry_store
