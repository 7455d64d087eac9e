#include "platform/folder_lock.h"

#include "win32/ansi_wide.h"
#include "win32/windows_support.h"

namespace platform {
namespace {

enum class Existing { kAbsent, kOurs, kHeld, kForeign };

// What stands at the lock's name: nothing, a lock file a holder left without
// its delete (a power cut), one that is held, or something not ours.
Existing Inspect(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Existing::kAbsent;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return Existing::kForeign;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A holder's file whose delete is under way is as good as gone.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_DELETE_PENDING) return Existing::kAbsent;
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? Existing::kHeld : Existing::kForeign;
  }
  char text[sizeof kFolderLockMarker] = {};
  DWORD got = 0;
  const bool read = ReadFile(file, text, sizeof text, &got, nullptr) != 0;
  CloseHandle(file);
  return read && IsLockMarker(text, got) ? Existing::kOurs : Existing::kForeign;
}

}  // namespace

FolderLock::~FolderLock() { Release(); }

FolderLock::Outcome FolderLock::TryAcquire(const std::string& folder, const std::string& fileName) {
  Release();
  const std::wstring path = AnsiToWide(folder + "\\" + fileName);
  if (path.empty()) return Outcome::kFailed;
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Made new and opened without sharing: every other open of the file fails,
    // by any path, until the handle is closed, by this object or by the
    // system at the process's end, and the close deletes it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(file, kFolderLockMarker, sizeof kFolderLockMarker - 1, &written, nullptr);
      handle_ = reinterpret_cast<std::intptr_t>(file);
      return Outcome::kHeld;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return Outcome::kHeldElsewhere;
    switch (Inspect(path)) {
      case Existing::kAbsent:
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return Outcome::kFailed;
        break;  // gone meanwhile: once more
      case Existing::kHeld:
        return Outcome::kHeldElsewhere;
      case Existing::kForeign:
        return Outcome::kNotALockFile;
      case Existing::kOurs:
        // A holder's file that outlived it; a holder that came meanwhile keeps
        // its own, which this delete cannot reach (no sharing).
        DeleteFileW(path.c_str());
        break;
    }
  }
  return Outcome::kHeldElsewhere;
}

void FolderLock::Release() {
  if (handle_ == kNone) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));  // deletes the file
  handle_ = kNone;
}

}  // namespace platform
