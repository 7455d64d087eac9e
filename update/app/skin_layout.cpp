#include "update/app/skin_layout.h"

#include "update/res/resource.h"

namespace skin {

namespace {
constexpr int kCancel = 2;  // IDCANCEL
constexpr int kTitleStrip = 24;
}  // namespace

const Part kParts[4] = {
    {IDC_MESSAGE, {12, 42, 245, 35}},
    {IDC_PROGRESS, {9, 81, 249, 14}},
    {IDC_UPDATE, {47, 111, 75, 21}},
    {kCancel, {144, 111, 75, 21}},
};

int Scaled(int skinPixels, int dpi) { return (skinPixels * dpi + kBaseDpi / 2) / kBaseDpi; }

Box Scaled(const Box& box, int dpi) {
  // Both edges scaled, so that neighbours stay apart as on the skin.
  const int left = Scaled(box.x, dpi);
  const int top = Scaled(box.y, dpi);
  return {left, top, Scaled(box.x + box.width, dpi) - left, Scaled(box.y + box.height, dpi) - top};
}

// The skin's close box spans pixels 255 to 264 across and 8 to 18 down.
bool InCloseBox(int x, int y, int dpi) {
  return y >= Scaled(8, dpi) && y < Scaled(19, dpi) && x >= Scaled(255, dpi) && x < Scaled(265, dpi);
}

bool InTitleStrip(int y, int dpi) { return y < Scaled(kTitleStrip, dpi); }

}  // namespace skin
