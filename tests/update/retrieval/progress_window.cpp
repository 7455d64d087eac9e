/*
 * Runs a modal dialog with one progress bar on a thread of its own, so that a test can send the
 * bar positions from another thread and read them back. The constructor waits for the window and
 * then for the ready flag before it looks up the bar. The destructor has the dialog end itself by
 * a message, then joins the thread.
 */
#include "progress_window.h"

#include <atomic>

#include "platform/dialog.h"
#include "support/ui_driver.h"

namespace tarvo_test {

namespace {
// Ends the dialog on its own thread.
constexpr unsigned kMsgEnd = platform::kMsgUser + 0x40;
}  // namespace

class ProgressWindow::BarDialog : public platform::Dialog {
 public:
  std::atomic<bool> ready{false};

 protected:
  bool OnInitDialog() override {
    platform::WindowHandle bar = platform::ControlHandle(Handle(), progress_window::kBar);
    progress_window::Watch(bar);
    platform::ProgressBar control;
    control.Attach(bar);
    control.SetRange(0, 1000);
    // Set last, so that whoever sees the flag finds the bar already watched and its range widened.
    ready = true;
    return true;
  }
  bool OnMessage(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t& result) override {
    if (message != kMsgEnd) return false;
    EndDialog(0);
    result = 0;
    return true;
  }
};

ProgressWindow::ProgressWindow() : dialog_(new BarDialog) {
  progress_window::RegisterTemplate();
  thread_ = std::thread([this] { dialog_->DoModal(progress_window::kTemplate); });
  window_ = ui::WaitForWindow(*dialog_);
  if (window_ && ui::WaitUntil([this] { return dialog_->ready.load(); })) bar_ = platform::ControlHandle(window_, progress_window::kBar);
}

ProgressWindow::~ProgressWindow() {
  if (window_) platform::SendWindowMessage(window_, kMsgEnd, 0, 0);
  thread_.join();
}

std::vector<int> ProgressWindow::Positions() const { return progress_window::Positions(window_, bar_); }

int ProgressWindow::Pos() const {
  return static_cast<int>(platform::SendWindowMessage(bar_, platform::kMsgProgressGetPos, 0, 0));
}

}  // namespace tarvo_test
