// What only the headless runtime can tell of a running dialog: its boxes, and
// the watchdog's tick on demand.
#include <cstdlib>

#include "filecourier/dialog_run.h"
#include "platform/headless.h"
#include "support/scratch.h"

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

std::unique_ptr<DialogRun> StartSendRun(const std::string& path, const std::string& commandLine) {
  setenv("TARVO_OPEN_FILE_CHOICE", ToNative(path).c_str(), 1);
  auto run = std::make_unique<DialogRun>(commandLine);
  unsetenv("TARVO_OPEN_FILE_CHOICE");
  return run;
}

bool DialogRun::Tick() { return platform::headless::FireTimer(window_, kWatchdogTimerId); }

// What a worker touches outside the record (the rate records, the seams) is
// the next case's once it has ended; it may still be telling the dialog,
// whose thread therefore runs until then.
void DialogRun::WaitForWorkers() {
  DccTransfer& t = dialog_->m_transfer;
  PollUntil([&] { return t.m_nRunningWorkers.load() == 0 && dialog_->DisplayIdle(); });
}

}  // namespace tarvo_test
