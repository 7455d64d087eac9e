#include "common/placement.h"

#include <algorithm>

namespace platform::placement {

namespace {

// The start of a span of `size` centred on [low, high], kept inside [first, last].
int Place(int size, int low, int high, int first, int last) {
  const int centred = low + ((high - low) - size) / 2;
  return std::max(first, std::min(centred, last - size));
}

}  // namespace

Rect CentredWithin(const Rect& window, const Rect& around, const Rect& area) {
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  Rect placed;
  placed.left = Place(width, around.left, around.right, area.left, area.right);
  placed.top = Place(height, around.top, around.bottom, area.top, area.bottom);
  placed.right = placed.left + width;
  placed.bottom = placed.top + height;
  return placed;
}

}  // namespace platform::placement
