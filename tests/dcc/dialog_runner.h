#pragma once
// A TransferDialog run as the program runs it, on a thread of its own with its
// message loop, on the headless window runtime; and what the user would see.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "filecourier/transfer_dialog.h"
#include "platform/headless.h"

class RunningDialog {
 public:
  explicit RunningDialog(const std::string& commandLine);
  // Ends the transfer's worker and closes the dialog as button 2 does.
  ~RunningDialog();
  RunningDialog(const RunningDialog&) = delete;
  RunningDialog& operator=(const RunningDialog&) = delete;

  TransferDialog& Dialog() { return *dialog_; }
  DccTransfer& Transfer() { return dialog_->m_transfer; }
  // 0 when set-up ended the program.
  platform::WindowHandle Window() const { return window_; }
  // The message loop's code once it has ended (waits for it).
  int ExitCode();

  std::string Text(int id) const;
  std::string Status() const { return Text(kIdStatusField); }
  bool Visible(int id) const;
  // The boxes this dialog owns, in order.
  std::vector<platform::headless::MessageBoxRecord> Boxes() const;
  // Waits (generously) until the transfer has stopped.
  bool WaitForStop();
  // Waits until this dialog owns at least count boxes.
  bool WaitForBoxes(std::size_t count);
  // Sends the watchdog's tick, as its timer would.
  bool Tick();

 private:
  TransferDialog* dialog_;
  std::thread thread_;
  std::atomic<platform::WindowHandle> window_{0};
  std::atomic<bool> created_{false};
  int exitCode_ = -1;
};
