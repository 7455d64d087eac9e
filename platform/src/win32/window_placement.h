#pragma once
// Moves a top-level window, of its own size, to the centre of a screen
// rectangle, kept inside the work area of the monitor that rectangle lies on.
#include "win32/windows_support.h"

namespace platform::win32 {

void CentreWindowWithin(HWND window, const RECT& around);

}  // namespace platform::win32
