#pragma once
// What a system call's failure was: a cause a person can act on, and the
// system's own code (errno natively; GetLastError, or a registry call's result,
// on Win32). Each half turns its own codes into causes in one place.
#include <cstdint>
#include <string>

namespace platform {

enum class Cause : std::uint8_t {
  None,           // no failure
  DiskFull,       // no room left on the volume (or over a quota)
  AccessDenied,   // not allowed
  InUse,          // held open by another program (a sharing or lock violation)
  NotFound,       // the file, folder, key or one above it is not there
  AlreadyExists,  // the name is taken
  PathTooLong,    // longer than the system takes
  ReadOnly,       // marked read-only, or on a read-only volume
  NotAFolder,     // a file where a folder was needed
  Other,          // anything else; the code tells
};

class Status {
 public:
  Status() = default;  // success
  Status(Cause cause, std::int32_t code) : cause_(cause), code_(code) {}

  bool ok() const { return cause_ == Cause::None; }
  // Not explicit on purpose: callers written against a bool result ("bool
  // moved = MovePath(a, b);", "return MovePath(a, b);") keep compiling.
  operator bool() const { return ok(); }
  Cause cause() const { return cause_; }
  std::int32_t code() const { return code_; }
  // "disk full (system error 112)", "system error 1018" for Other; empty on
  // success.
  std::string Text() const;

 private:
  Cause cause_ = Cause::None;
  std::int32_t code_ = 0;
};

// The cause in a few English words ("disk full", "file in use"), as the
// programs' failure reasons are written; empty for None.
const char* CauseText(Cause cause);

// What a Win32 error code means; the Win32 half's calls and both halves'
// registry (whose results are Win32 codes) share this table.
Cause CauseOfWin32Code(std::uint32_t code);

// The first failure of a platform call on this thread since the last
// ClearNotedFailure, for a layer above that reports a failed step without
// carrying each call's status up: a step clears it when it starts and reads
// it when it fails. A missing or taken name is what a probe expects, and is
// kept only in the call's own result, never here.
Status NotedFailure();
void ClearNotedFailure();

}  // namespace platform
