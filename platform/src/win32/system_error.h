#pragma once
// The Win32 half's one reading of the system's last error (status.h).
#include "platform/status.h"

namespace platform {

// GetLastError as it stands, as a noted failure.
Status LastErrorFailure();
// The same, where a denied access to a path marked read-only says so
// (`readOnlyMark`: that path carried the mark).
Status LastErrorFailure(bool readOnlyMark);

}  // namespace platform
