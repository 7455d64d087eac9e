#pragma once
// A transfer dialog as the program runs it: created from a command line on a
// thread of its own, which then runs the message loop until the dialog ends it.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "filecourier/transfer_dialog.h"

namespace tarvo_test {

// A receive line that leaves the start to the receive button: report.txt of
// 819200 bytes from "nick" at 127.0.0.1, the given port, folders and host.
std::string WaitingReceiveLine(const std::string& saveFolder, const std::string& tempFolder,
                               platform::WindowHandle host, unsigned port = 5000);

// Bounded wait until the dialog's status line reads the text.
bool WaitForStatus(TransferDialog& dialog, const std::string& text);

// Dialog 129's controls where no resources exist (headless runtime); nothing
// to do where the test program carries the real template.
void RegisterTransferDialogTemplate();

class DialogRun {
 public:
  // Returns once set-up has run inside the creation.
  explicit DialogRun(const std::string& commandLine);
  // Ends a loop that still runs, as the close button would. The dialog object
  // itself stays until the process ends: the program never waits for its
  // worker thread, which may still be finishing its last step.
  ~DialogRun();
  DialogRun(const DialogRun&) = delete;
  DialogRun& operator=(const DialogRun&) = delete;

  // Null when set-up left no window.
  TransferDialog* Dialog() { return window_ ? dialog_.get() : nullptr; }
  platform::WindowHandle Window() const { return window_; }
  // The loop's code once it has ended (bounded wait); -1 while it still runs.
  int WaitForExit();

 private:
  std::unique_ptr<TransferDialog> dialog_;
  platform::WindowHandle window_ = 0;
  std::mutex lock_;
  std::condition_variable changed_;
  bool created_ = false;
  bool ended_ = false;
  int exitCode_ = -1;
  std::thread thread_;
};

}  // namespace tarvo_test
