#pragma once
// Private messages of the Win32 half, answered by every dialog of the layer.
#include "win32/windows_support.h"

namespace platform::win32 {
// SetTimer and KillTimer act only on the calling thread's windows; a worker
// asks the window's own thread with these (wParam: id, lParam: milliseconds).
UINT ArmTimerMessage();
UINT KillTimerMessage();
}  // namespace platform::win32
