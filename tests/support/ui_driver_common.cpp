/*
 * Polls a condition every 5 ms until it holds or a steady-clock deadline passes; the wait for a
 * dialog's window is built on that.
 */
#include <thread>

#include "support/ui_driver.h"

namespace tarvo_test::ui {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so even a zero limit gives it one try.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

platform::WindowHandle WaitForWindow(const platform::Dialog& dialog) {
  WaitUntil([&] { return dialog.Handle() != 0; });
  return dialog.Handle();
}

}  // namespace tarvo_test::ui
