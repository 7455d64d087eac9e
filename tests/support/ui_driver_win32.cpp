#include "support/ui_driver.h"
#include "win32/windows_support.h"

namespace tarvo_test::ui {

namespace {
HWND AsHwnd(platform::WindowHandle window) { return reinterpret_cast<HWND>(window); }

// The control that has the keyboard focus in the dialog's thread, else the dialog.
HWND FocusOf(HWND dialog) {
  GUITHREADINFO info;
  info.cbSize = sizeof(info);
  DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
  if (GetGUIThreadInfo(thread, &info) && info.hwndFocus && IsChild(dialog, info.hwndFocus)) return info.hwndFocus;
  return dialog;
}
}  // namespace

bool PressButton(platform::WindowHandle dialog, int id) {
  HWND button = GetDlgItem(AsHwnd(dialog), id);
  // A dialog shows itself after its initialisation; a user presses once it is there.
  WaitUntil([&] { return IsWindowVisible(button) != FALSE; }, std::chrono::milliseconds(5000));
  if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button)) return false;
  return PostMessageA(button, BM_CLICK, 0, 0) != 0;
}

bool PressKey(platform::WindowHandle dialog, unsigned key) {
  HWND target = FocusOf(AsHwnd(dialog));
  UINT scan = MapVirtualKeyA(key, 0);
  LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
  LPARAM up = down | (1u << 30) | (1u << 31);
  // The press is what counts: a key that closes the window leaves its release
  // without a window to go to.
  if (!PostMessageA(target, WM_KEYDOWN, key, down)) return false;
  PostMessageA(target, WM_KEYUP, key, up);
  return true;
}

bool ClickAt(platform::WindowHandle dialog, int x, int y) {
  HWND window = AsHwnd(dialog);
  LPARAM point = MAKELPARAM(x, y);
  if (!PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, point)) return false;
  PostMessageA(window, WM_LBUTTONUP, 0, point);
  return true;
}

}  // namespace tarvo_test::ui
