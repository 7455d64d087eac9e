#pragma once
// Where a top-level window goes: centred on another rectangle, and moved back
// inside the work area where that would put part of it outside.

namespace platform::placement {

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The window's rectangle, of its own size, centred on `around` and then
// shifted into `area`; a window larger than the area keeps its top-left corner
// at the area's.
Rect CentredWithin(const Rect& window, const Rect& around, const Rect& area);

}  // namespace platform::placement
