#pragma once
// The update dialog's skin and where its parts lie on it, in the skin's own
// pixels (96 DPI), and the same at the display's scale: the window, the
// bitmap, the hit boxes and the controls grow together.
namespace skin {

struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

constexpr int kWidth = 271;
constexpr int kHeight = 149;
constexpr int kBaseDpi = 96;

// The controls by id (the template's), where the skin leaves room for them.
struct Part {
  int id;
  Box box;
};
extern const Part kParts[4];

// The white body below the title strip, inside the frame line: where every
// control lies.
constexpr Box kBody = {1, 24, 269, 124};

// Skin pixels at the display's dots per inch, rounded to the nearest.
int Scaled(int skinPixels, int dpi);
Box Scaled(const Box& box, int dpi);
// Whether a client point (display pixels) is on the skin's close box, or on
// its title strip.
bool InCloseBox(int x, int y, int dpi);
bool InTitleStrip(int y, int dpi);

}  // namespace skin
