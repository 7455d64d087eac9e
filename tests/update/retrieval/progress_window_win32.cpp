// The system's progress bar keeps only its last position: a subclass of the
// control notes each position it is sent and passes the message on.
#include "progress_window.h"

#include <mutex>

#include "win32/windows_support.h"

namespace tarvo_test::progress_window {

namespace {

const char kProp[] = "tarvo.progress.watch";

struct Watcher {
  WNDPROC previous = nullptr;
  std::mutex lock;
  std::vector<int> positions;
};

// Runs for each message to the bar. The watcher hangs on the window as a property, since a window
// procedure has no other argument to carry it.
LRESULT CALLBACK WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* watcher = static_cast<Watcher*>(GetPropA(window, kProp));
  if (!watcher) return DefWindowProcA(window, message, wParam, lParam);
  if (message == platform::kMsgProgressSetPos) {
    // Positions arrive on the dialog's thread while the test reads them from its own.
    std::lock_guard<std::mutex> hold(watcher->lock);
    watcher->positions.push_back(static_cast<int>(wParam));
  }
  // Copied out first, because the watcher may be deleted below and the message must still be
  // passed on.
  WNDPROC previous = watcher->previous;
  // This is the last message a window gets, so the watcher is released here, after the old
  // procedure is back in place.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropA(window, kProp);
    delete watcher;
  }
  return CallWindowProcA(previous, window, message, wParam, lParam);
}

}  // namespace

void RegisterTemplate() {}  // progress_window.rc

void Watch(platform::WindowHandle bar) {
  HWND window = reinterpret_cast<HWND>(bar);
  if (!window) return;
  auto* watcher = new Watcher;
  // The property is set before the procedure is exchanged, so that WatchProc finds its watcher
  // from the first message on.
  SetPropA(window, kProp, watcher);
  watcher->previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchProc)));
}

std::vector<int> Positions(platform::WindowHandle, platform::WindowHandle bar) {
  auto* watcher = static_cast<Watcher*>(GetPropA(reinterpret_cast<HWND>(bar), kProp));
  if (!watcher) return {};
  std::lock_guard<std::mutex> hold(watcher->lock);
  return watcher->positions;
}

}  // namespace tarvo_test::progress_window
