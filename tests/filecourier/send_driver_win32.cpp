// Starts FileCourier for a send and plays its user: answers the file-open
// dialog with a path, waits until told that the transfer dialog has been
// looked at (a marker file appears), then presses its close button.
//
//   filecourier_send_driver <marker file> <path to choose> <program> <arguments>
//
// Only windows of the started process count, so tests running meanwhile with
// dialogs of the same title do not get in the way. Exit code 0 when every step
// worked and the program ended with code 2.
#include <string>

#include "win32/windows_support.h"

namespace {

struct Search {
  DWORD process;
  bool wantChooser;  // the file-open dialog, else the transfer dialog
  HWND found;
};

BOOL CALLBACK Match(HWND window, LPARAM data) {
  Search* search = reinterpret_cast<Search*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char className[32] = {};
  GetClassNameA(window, className, sizeof className);
  if (pid != search->process || !IsWindowVisible(window) || std::string(className) != "#32770") return TRUE;
  // The transfer dialog has its close button (2); the file dialog has a name box.
  const bool chooser = GetDlgItem(window, 0x47C) != nullptr || GetDlgItem(window, 0x480) != nullptr;
  if (chooser != search->wantChooser) return TRUE;
  search->found = window;
  return FALSE;
}

HWND WaitForWindow(DWORD process, bool chooser) {
  for (int i = 0; i < 1200; ++i) {
    Search search{process, chooser, nullptr};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(50);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 1;
  const char* marker = argv[1];
  std::string command = std::string("\"") + argv[3] + "\"";
  for (int i = 4; i < argc; ++i) command += std::string(" ") + argv[i];
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return 1;
  }
  int result = 1;
  HWND chooser = WaitForWindow(process.dwProcessId, true);
  HWND name = chooser ? GetDlgItem(chooser, 0x47C) : nullptr;  // cmb13, Explorer style
  if (chooser && !name) name = GetDlgItem(chooser, 0x480);    // edt1
  if (name) {
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[2]));
    SendMessageA(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    HWND dialog = WaitForWindow(process.dwProcessId, false);
    for (int i = 0; dialog && i < 1200 && GetFileAttributesA(marker) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
    if (dialog) SendMessageA(GetDlgItem(dialog, 2), BM_CLICK, 0, 0);
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &code) &&
        code == 2) {
      result = 0;
    }
  }
  if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return result;
}
