#pragma once
// Real key strokes under Wine (SendInput, as a keyboard gives them) and where
// the keyboard focus is; Win32 tests only.
#include "win32/windows_support.h"

namespace tarvo_test::keys {

// The key pressed and released, to the window in front; a modifier (VK_MENU
// for Alt) is held around it.
void Press(WORD key, WORD modifier = 0);
// The id of the dialog's control that has the focus on the dialog's thread; 0
// when none of its controls has it.
int FocusedId(HWND dialog);

}  // namespace tarvo_test::keys
