#pragma once
// A real progress bar on a dialog of its own user-interface thread, which keeps
// dispatching messages while a worker sends it positions: a transfer sends its
// progress synchronously and would stall without it. Natively the bar is a
// control of a headless dialog, under Wine the system's progress bar control.
#include <memory>
#include <thread>
#include <vector>

#include "platform/window.h"

namespace tarvo_test {

class ProgressWindow {
 public:
  // The dialog is up when this returns; Bar() is 0 when it did not come up.
  ProgressWindow();
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  platform::WindowHandle Bar() const { return bar_; }
  // Every position the bar was sent (PBM_SETPOS), in order. The bar's range is
  // wider than a percentage, so a position above 100 shows as it was sent.
  std::vector<int> Positions() const;
  // The bar's own position (PBM_GETPOS).
  int Pos() const;

  class BarDialog;

 private:
  std::unique_ptr<BarDialog> dialog_;
  std::thread thread_;
  platform::WindowHandle window_ = 0;
  platform::WindowHandle bar_ = 0;
};

// The build's half: the dialog template, and watching what the bar is sent.
namespace progress_window {
constexpr int kTemplate = 410;  // shared with progress_window.rc
constexpr int kBar = 411;
void RegisterTemplate();
// On the dialog's thread, during its initialisation.
void Watch(platform::WindowHandle bar);
std::vector<int> Positions(platform::WindowHandle dialog, platform::WindowHandle bar);
}  // namespace progress_window

}  // namespace tarvo_test
