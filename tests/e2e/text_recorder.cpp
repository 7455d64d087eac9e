// A hook library for the end-to-end tests: once the test has hooked the
// updater's dialog thread with it (SetWindowsHookEx, WH_CALLWNDPROCRET), the
// system loads it into the updater, where it appends every text given to the
// message control to the file that E2E_TEXT_LOG names, one text a record.
// Texts set from the download job's thread arrive here too: they are sent to
// the dialog's thread, whose window procedure handles them.
#include "win32/windows_support.h"

#include <cstdio>
#include <cstdlib>

namespace {
const int kMessageControl = 1007;
}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK RecordText(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (call->message == WM_SETTEXT && call->lParam && GetDlgCtrlID(call->hwnd) == kMessageControl) {
      if (const char* log = std::getenv("E2E_TEXT_LOG")) {
        if (std::FILE* f = std::fopen(log, "ab")) {
          // The texts hold line breaks; a record ends with a NUL.
          std::fputs(reinterpret_cast<const char*>(call->lParam), f);
          std::fputc('\0', f);
          std::fclose(f);
        }
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
