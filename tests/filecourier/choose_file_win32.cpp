// Answers a file-open dialog as a user would: waits for the dialog with the
// title, types the path into its file name box and presses Open.
//
//   filecourier_choose_file <dialog title> <path>
//
// Exit code 0 when the dialog took the answer, 1 when no such dialog came.
#include "platform/src/win32/windows_support.h"

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  HWND chooser = nullptr;
  for (int i = 0; i < 400 && !chooser; ++i) {
    chooser = FindWindowA("#32770", argv[1]);
    if (!chooser) Sleep(50);
  }
  if (!chooser) return 1;
  // The file name box: a combo box (cmb13) in the Explorer style, an edit (edt1) otherwise.
  HWND name = GetDlgItem(chooser, 0x47C);
  if (!name) name = GetDlgItem(chooser, 0x480);
  if (!name) return 1;
  SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[2]));
  SendMessageA(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  for (int i = 0; i < 400 && IsWindow(chooser); ++i) Sleep(50);
  return IsWindow(chooser) ? 1 : 0;
}
