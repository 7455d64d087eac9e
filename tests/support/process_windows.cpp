/*
 * Starts and ends a child program and finds its dialogs among the top-level windows.
 * FindProcessDialog passes a Search to Visit through EnumWindows; Visit stores the first window
 * that fits and stops the walk, so found stays null when none does.
 */
#include "support/process_windows.h"

#include <cstring>

namespace tarvo_test {
namespace {

struct Search {
  DWORD process;
  const std::function<bool(HWND)>& match;
  HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM context) {
  Search* search = reinterpret_cast<Search*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char cls[64] = {};
  GetClassNameA(window, cls, sizeof cls);
  // The caller's match comes last, so it is asked only about visible dialogs of the right process.
  if (owner == search->process && IsWindowVisible(window) && !std::strcmp(cls, "#32770") && search->match(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::string& arguments) {
  std::string line = "\"" + program + "\"";
  if (!arguments.empty()) line += " " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  started_ = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_) != 0;
}

ChildProcess::~ChildProcess() {
  if (!started_) return;
  // Kill needs the process handle, so it comes before the handles are closed.
  Kill();
  CloseHandle(info_.hProcess);
  CloseHandle(info_.hThread);
}

// A wait of 0 ms only polls: a timeout means the process has not ended.
bool ChildProcess::Running() const { return started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

void ChildProcess::Kill() {
  if (Running()) {
    TerminateProcess(info_.hProcess, 99);
    WaitForSingleObject(info_.hProcess, 10000);
  }
}

HWND FindProcessDialog(DWORD process, const std::function<bool(HWND)>& match) {
  Search search{process, match, nullptr};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace tarvo_test
