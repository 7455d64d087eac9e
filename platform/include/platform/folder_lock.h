#pragma once
// A lock on a folder itself, whatever path reaches it: a file inside the
// folder that one holder at a time has open. A second path to the folder (a
// second drive letter, a mapped drive, a link) reaches the same file, so it
// meets the same lock, where a name made from the path's text would not.
// The system drops the lock with the process, however the process ends.
//
// Win32: the file made new, opened without sharing and deleted on close.
// POSIX: an exclusive flock on the file (which a symbolic link to the folder
// reaches as well), removed when the lock is released.
//
// The file holds kFolderLockMarker. Whatever else stands at its name (a
// folder, a link, a file of someone else's) is never opened as the lock nor
// deleted; a marked file that no one holds (left by a power cut) is taken.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

inline constexpr char kFolderLockMarker[] = "Tarvo Update folder lock\r\n";

// Whether the first bytes of a file at the lock's name are the marker, or what
// a power cut leaves of a lock file whose bytes never reached the disk: none,
// zeros at the marker's size, or the marker torn into zeros. Such a file holds
// nothing but the marker, so taking it loses nothing; refusing it would stop
// every later start.
inline bool IsLockMarker(const char* text, std::size_t size) {
  if (size > sizeof kFolderLockMarker - 1) return false;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] != kFolderLockMarker[i] && text[i] != '\0') return false;
  }
  return true;
}

class FolderLock {
 public:
  enum class Outcome {
    kHeld,           // this object now holds the folder
    kHeldElsewhere,  // another holder has it
    kFailed,         // the lock file cannot be made (a missing or read-only folder)
    kNotALockFile,   // something that is not a lock file stands at its name
  };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // fileName is a plain name, made inside folder (no trailing backslash).
  Outcome TryAcquire(const std::string& folder, const std::string& fileName);
  void Release();
  bool Held() const { return handle_ != kNone; }

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;
  std::string path_;
};

}  // namespace platform
