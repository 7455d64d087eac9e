// What only the headless runtime can tell of a running dialog: its boxes, and
// the watchdog's tick on demand.
#include "filecourier/dialog_run.h"
#include "platform/headless.h"

namespace tarvo_test {

std::vector<ShownBox> DialogRun::Boxes() const {
  std::vector<ShownBox> mine;
  for (const auto& box : platform::headless::MessageBoxes())
    if (box.owner == window_) mine.push_back(ShownBox{box.text, box.caption, box.kind});
  return mine;
}

bool DialogRun::WaitForBoxes(std::size_t count) {
  return PollUntil([this, count] { return Boxes().size() >= count; });
}

bool DialogRun::Tick() { return platform::headless::FireTimer(window_, kWatchdogTimerId); }

}  // namespace tarvo_test
