// The headless runtime keeps every position a bar was set to.
#include "progress_window.h"

#include "platform/headless.h"

namespace tarvo_test::progress_window {

void RegisterTemplate() { platform::headless::RegisterTemplate(kTemplate, {{kBar, ""}}); }

void Watch(platform::WindowHandle) {}

std::vector<int> Positions(platform::WindowHandle dialog, platform::WindowHandle) {
  return platform::headless::ProgressHistory(dialog, kBar);
}

}  // namespace tarvo_test::progress_window
