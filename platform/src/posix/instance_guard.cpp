// A lock file stands in for the shared count: each counted instance keeps a
// shared flock on it, and the count is above 0 exactly while an exclusive lock
// cannot be had. The system drops the locks of a process that ends, however it
// ends, so nothing left behind can block a later instance.
// $TARVO_INSTANCE_LOCK_FILE names the file (tests use a private one); by
// default it lies in the temporary folder.
#include "platform/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

std::mutex g_lock;
std::vector<int> g_held;  // one descriptor per count this process holds

std::string LockFilePath() {
  if (const char* file = std::getenv("TARVO_INSTANCE_LOCK_FILE")) {
    if (*file) return file;
  }
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) folder = "/tmp";
  return (folder / "tarvo-update-background.lock").string();
}

int OpenLockFile() { return ::open(LockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666); }

}  // namespace

int BackgroundInstanceCount() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_held.empty()) return static_cast<int>(g_held.size());
  int fd = OpenLockFile();
  if (fd < 0) return 0;
  int count = 0;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 && errno == EWOULDBLOCK) count = 1;
  ::close(fd);  // also drops the probe's own lock
  return count;
}

void AddBackgroundInstance() {
  std::lock_guard<std::mutex> guard(g_lock);
  int fd = OpenLockFile();
  if (fd < 0) return;
  int rc;
  do {
    rc = ::flock(fd, LOCK_SH);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return;
  }
  g_held.push_back(fd);
}

void RemoveBackgroundInstance() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_held.empty()) return;
  ::close(g_held.back());
  g_held.pop_back();
}

}  // namespace platform
