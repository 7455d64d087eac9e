/*
 * Passes each input straight to the headless runtime's function of the same name and returns its
 * answer unchanged.
 */
#include "platform/headless.h"
#include "support/ui_driver.h"

namespace tarvo_test::ui {

bool PressButton(platform::WindowHandle dialog, int id) { return platform::headless::PressButton(dialog, id); }
bool PressKey(platform::WindowHandle dialog, unsigned key) { return platform::headless::PressKey(dialog, key); }
bool ClickAt(platform::WindowHandle dialog, int x, int y) { return platform::headless::ClickAt(dialog, x, y); }

}  // namespace tarvo_test::ui
