#include "support/key_input.h"

namespace tarvo_test::keys {

void Press(WORD key, WORD modifier) {
  INPUT inputs[4] = {};
  int count = 0;
  const auto add = [&](WORD vk, DWORD flags) {
    inputs[count].type = INPUT_KEYBOARD;
    inputs[count].ki.wVk = vk;
    inputs[count].ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, 0));
    inputs[count].ki.dwFlags = flags;
    ++count;
  };
  if (modifier) add(modifier, 0);
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  if (modifier) add(modifier, KEYEVENTF_KEYUP);
  SendInput(static_cast<UINT>(count), inputs, sizeof(INPUT));
}

int FocusedId(HWND dialog) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) || !info.hwndFocus) return 0;
  return GetParent(info.hwndFocus) == dialog ? GetDlgCtrlID(info.hwndFocus) : 0;
}

}  // namespace tarvo_test::keys
