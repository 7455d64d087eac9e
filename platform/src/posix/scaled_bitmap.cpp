// Display scaling without a display: everything at 96 DPI, as laid out; the
// headless runtime draws no pictures and keeps no control geometry.
#include "platform/window.h"

namespace platform {

int WindowDpi(WindowHandle) { return 96; }
void PlaceControl(WindowHandle, int, int, int, int, int) {}
void SetClientSize(WindowHandle, int, int) {}
bool ShowScaledBitmap(WindowHandle, int, int, int, int) { return true; }

}  // namespace platform
