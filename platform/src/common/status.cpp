/*
 * Words failures and remembers one per thread. NoteRegistryResult sorts a code into a cause with
 * CauseOfWin32Code and hands the status to Note, which fills the thread's slot only while it is
 * empty. The slot therefore has to be cleared before the work whose first failure NotedFailure
 * should report.
 */
#include "platform/status.h"

#include "common/noted_failure.h"
#include "platform/registry.h"

namespace platform {
namespace {

// The thread's first failure since the clear.
thread_local Status noted;

}  // namespace

std::string Status::Text() const {
  if (ok()) return std::string();
  // Cause::Other has no wording beyond CauseText's fallback, so it is handled apart to avoid
  // saying "system error" twice. DiskFull with code 112 reads "disk full (system error 112)".
  if (cause_ == Cause::Other) return "system error " + std::to_string(code_);
  return std::string(CauseText(cause_)) + " (system error " + std::to_string(code_) + ")";
}

const char* CauseText(Cause cause) {
  switch (cause) {
    case Cause::None:
      return "";
    case Cause::DiskFull:
      return "disk full";
    case Cause::AccessDenied:
      return "access denied";
    case Cause::InUse:
      return "file in use";
    case Cause::NotFound:
      return "not found";
    case Cause::AlreadyExists:
      return "already exists";
    case Cause::PathTooLong:
      return "path too long";
    case Cause::ReadOnly:
      return "read-only";
    case Cause::NotAFolder:
      return "not a folder";
    case Cause::Other:
      break;
  }
  return "system error";
}

Cause CauseOfWin32Code(std::uint32_t code) {
  switch (code) {
    case 0:  // ERROR_SUCCESS
      return Cause::None;
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
    case 1295: // ERROR_DISK_QUOTA_EXCEEDED
      return Cause::DiskFull;
    case 5:  // ERROR_ACCESS_DENIED
      return Cause::AccessDenied;
    case 32:    // ERROR_SHARING_VIOLATION
    case 33:    // ERROR_LOCK_VIOLATION
    case 1224:  // ERROR_USER_MAPPED_FILE
      return Cause::InUse;
    case 2:  // ERROR_FILE_NOT_FOUND
    case 3:  // ERROR_PATH_NOT_FOUND
    case 15: // ERROR_INVALID_DRIVE
      return Cause::NotFound;
    case 80:   // ERROR_FILE_EXISTS
    case 183:  // ERROR_ALREADY_EXISTS
      return Cause::AlreadyExists;
    case 111:  // ERROR_BUFFER_OVERFLOW (a name too long)
    case 206:  // ERROR_FILENAME_EXCED_RANGE
      return Cause::PathTooLong;
    case 19:  // ERROR_WRITE_PROTECT
      return Cause::ReadOnly;
    case 267:  // ERROR_DIRECTORY
      return Cause::NotAFolder;
    default:
      return Cause::Other;
  }
}

Status NotedFailure() { return noted; }

void ClearNotedFailure() { noted = Status(); }

Status Note(Status status) {
  const bool probeAnswer = status.cause() == Cause::NotFound || status.cause() == Cause::AlreadyExists;
  // Later failures, often consequences of the first, leave the slot alone. The status goes back
  // unchanged whether or not it was kept, so a caller can return the result directly.
  if (!status.ok() && !probeAnswer && noted.ok()) noted = status;
  return status;
}

std::int32_t NoteRegistryResult(std::int32_t code) {
  // Success needs no test here, since Note ignores it. Code 5 becomes AccessDenied and may be
  // noted; code 2 becomes NotFound, which Note passes over.
  if (code != kErrorNoMoreItems && code != kErrorMoreData && code != kErrorNotSupported) {
    Note(Status(CauseOfWin32Code(static_cast<std::uint32_t>(code)), code));
  }
  return code;
}

}  // namespace platform
