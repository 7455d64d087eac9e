#include "win32/system_error.h"

#include "common/noted_failure.h"
#include "win32/windows_support.h"

namespace platform {

Status LastErrorFailure() { return LastErrorFailure(false); }

Status LastErrorFailure(bool readOnlyMark) {
  const DWORD error = GetLastError();
  Cause cause = error == ERROR_SUCCESS ? Cause::Other : CauseOfWin32Code(error);
  if (cause == Cause::AccessDenied && readOnlyMark) cause = Cause::ReadOnly;
  SetLastError(error);
  return Note(Status(cause, static_cast<std::int32_t>(error)));
}

}  // namespace platform
