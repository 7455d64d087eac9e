#pragma once
// Win32 tests that drive another program: its visible dialogs (dialog-class
// windows: dialogs and message boxes).
#include "win32/windows_support.h"

#include <functional>

namespace tarvo_test {

// The first visible dialog-class window of the process that the match accepts, or null.
HWND FindProcessDialog(DWORD process, const std::function<bool(HWND)>& match);

}  // namespace tarvo_test
