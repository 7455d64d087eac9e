#pragma once
// What a user would see cut off in a live dialog (Win32 tests only): controls
// that stick out of the client area, and texts that do not fit their control
// in the font the control draws with.
#include <string>
#include <vector>

namespace tarvo_test {

struct Size {
  int width = 0;
  int height = 0;
};

// The dialog's client area, in pixels.
Size ClientSize(void* dialog);
// One line per visible control that sticks out, or whose text does not fit.
std::vector<std::string> CutOffControls(void* dialog);

}  // namespace tarvo_test
