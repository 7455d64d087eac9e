#pragma once
// Win32 tests that drive another program: the program's process and its
// visible dialogs (dialog-class windows: dialogs and message boxes).
#include "win32/windows_support.h"

#include <functional>
#include <string>

namespace tarvo_test {

// A program started with its path (quoted) and arguments. One that still runs
// when the object goes is ended (TerminateProcess, exit code 99).
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::string& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return started_; }
  DWORD Id() const { return info_.dwProcessId; }
  HANDLE Handle() const { return info_.hProcess; }
  bool Running() const;
  // Ends it when it still runs, and waits for its end (at most 10 s).
  void Kill();

 private:
  PROCESS_INFORMATION info_ = {};
  bool started_ = false;
};

// The first visible dialog-class window of the process that the match accepts, or null.
HWND FindProcessDialog(DWORD process, const std::function<bool(HWND)>& match);

}  // namespace tarvo_test
