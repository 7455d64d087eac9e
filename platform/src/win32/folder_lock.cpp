#include "platform/folder_lock.h"

#include "win32/ansi_wide.h"
#include "win32/windows_support.h"

namespace platform {

FolderLock::~FolderLock() { Release(); }

FolderLock::Outcome FolderLock::TryAcquire(const std::string& folder, const std::string& fileName) {
  Release();
  const std::wstring path = AnsiToWide(folder + "\\" + fileName);
  if (path.empty()) return Outcome::kFailed;
  // No sharing at all: every other open of the file fails, by any path, until
  // the handle is closed, by this object or by the system at the process's end.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? Outcome::kHeldElsewhere
                                                                             : Outcome::kFailed;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return Outcome::kHeld;
}

void FolderLock::Release() {
  if (handle_ == kNone) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));  // deletes the file
  handle_ = kNone;
}

}  // namespace platform
