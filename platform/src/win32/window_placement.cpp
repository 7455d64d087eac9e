#include "win32/window_placement.h"

#include "common/placement.h"

namespace platform::win32 {

namespace {
placement::Rect FromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
}  // namespace

void CentreWindowWithin(HWND window, const RECT& around) {
  RECT frame;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!window || !GetWindowRect(window, &frame) ||
      !GetMonitorInfoA(MonitorFromRect(&around, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return;
  }
  const placement::Rect placed = placement::CentredWithin(FromRect(frame), FromRect(around), FromRect(monitor.rcWork));
  SetWindowPos(window, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace platform::win32
