// A hook library for the end-to-end tests: once the test has hooked the
// updater's dialog thread with it (SetWindowsHookEx, WH_CALLWNDPROCRET), the
// system loads it into the updater, where it appends every text given to the
// message control to the file that E2E_TEXT_LOG names, one text a record.
// Texts set from the download job's thread arrive here too: they are sent to
// the dialog's thread, whose window procedure handles them.
//
// With E2E_AT_TEXT=N also hooked (WH_CALLWNDPROC), something happens while
// the Nth text is being given, before the dialog's thread handles it, so a job
// that sent the text waits in that call: E2E_AT_TEXT_DO=cancel presses Cancel
// there; =hold writes E2E_TEXT_LOG.held and holds the dialog's thread, and with
// it the job, for good (until the test ends the process). The job is held
// exactly where the case needs it, whatever the machine's speed.
#include "win32/windows_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
const int kMessageControl = 1007;
int textsSeen = 0;  // by the WH_CALLWNDPROC hook, on the dialog's thread only

bool IsMessageText(HWND control, UINT message, LPARAM text) {
  return message == WM_SETTEXT && text && GetDlgCtrlID(control) == kMessageControl;
}
}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK ActAtText(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    const char* at = std::getenv("E2E_AT_TEXT");
    const char* what = std::getenv("E2E_AT_TEXT_DO");
    if (IsMessageText(call->hwnd, call->message, call->lParam) && at && what && ++textsSeen == std::atoi(at)) {
      if (!std::strcmp(what, "cancel")) {
        SendMessageA(GetParent(call->hwnd), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      } else if (!std::strcmp(what, "hold")) {
        if (const char* log = std::getenv("E2E_TEXT_LOG")) {
          if (std::FILE* f = std::fopen((std::string(log) + ".held").c_str(), "wb")) std::fclose(f);
        }
        for (;;) Sleep(INFINITE);
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK RecordText(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (IsMessageText(call->hwnd, call->message, call->lParam)) {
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
