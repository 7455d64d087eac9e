#pragma once
// A lock held by one process at a time on this machine, found by its name.
// The system drops it with the process, however the process ends, so a killed
// holder never blocks a later one.
//
// Win32: a named mutex (an abandoned one counts as free). POSIX: an exclusive
// flock on a file of that name in the temporary folder ($TARVO_LOCK_FOLDER when set).
#include <cstdint>
#include <string>

namespace platform {

class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // True when this object now holds the lock; false when another holder has
  // it (or it cannot be made). Letters, digits, '.', '-' and '_' make a name.
  bool TryAcquire(const std::string& name);
  void Release();

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;
};

}  // namespace platform
