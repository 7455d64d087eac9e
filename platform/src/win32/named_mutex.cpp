/*
 * Holds a named system mutex so that one holder at a time, across processes, has the name;
 * TryAcquire never waits.
 */
#include "platform/named_mutex.h"

#include "win32/windows_support.h"

namespace platform {

NamedMutex::~NamedMutex() { Release(); }

bool NamedMutex::TryAcquire(const std::string& name) {
  Release();
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (!mutex) return false;
  // A holder that ended without releasing leaves the mutex abandoned: free.
  DWORD wait = WaitForSingleObject(mutex, 0);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(mutex);
  return true;
}

void NamedMutex::Release() {
  if (handle_ == kNone) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  // A mutex belongs to the thread that acquired it, so Release must run on that thread.
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  handle_ = kNone;
}

}  // namespace platform
