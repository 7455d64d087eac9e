#include "dcc/dialog_runner.h"

#include <chrono>
#include <cstring>
#include <mutex>

#include "filecourier/dialog_run.h"
#include "platform/dialog.h"
#include "platform/net.h"

namespace {

using Clock = std::chrono::steady_clock;

bool PollUntil(const std::function<bool()>& condition) {
  // Generous: a loaded machine may be slow, and nothing here measures speed.
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Dialogs outlive their tests: a worker the test could not wait for may
// still touch its dialog after the window is gone, as in the program, where
// the process ends with the dialog.
std::vector<TransferDialog*>& Kept() {
  static auto* kept = new std::vector<TransferDialog*>();
  return *kept;
}
std::mutex g_keptMutex;

}  // namespace

RunningDialog::RunningDialog(const std::string& commandLine) : dialog_(new TransferDialog()) {
  {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    Kept().push_back(dialog_);
  }
  tarvo_test::RegisterTransferDialogTemplate();
  std::strncpy(dialog_->m_szCmdLine, commandLine.c_str(), sizeof dialog_->m_szCmdLine - 1);
  thread_ = std::thread([this] {
    // As the program's entry: create the dialog (set-up runs inside), then its loop.
    const bool made = dialog_->Create(kIdDialog);
    window_ = dialog_->Handle();
    created_ = true;
    exitCode_ = made ? platform::RunMessageLoop() : 0;
  });
  PollUntil([this] { return created_.load(); });
}

RunningDialog::~RunningDialog() {
  DccTransfer& t = dialog_->m_transfer;
  t.m_bStop = 1;
  t.m_bWoken = 1;
  platform::WakeSocket(t.m_hSocket);  // a running worker ends and closes it
  if (window_ && platform::headless::IsWindowAlive(window_)) platform::headless::PressButton(window_, kIdCloseButton);
  if (thread_.joinable()) thread_.join();
}

int RunningDialog::ExitCode() {
  if (thread_.joinable()) thread_.join();
  return exitCode_;
}

std::string RunningDialog::Text(int id) const { return platform::headless::ControlText(window_, id); }
bool RunningDialog::Visible(int id) const { return platform::headless::ControlVisible(window_, id); }

std::vector<platform::headless::MessageBoxRecord> RunningDialog::Boxes() const {
  std::vector<platform::headless::MessageBoxRecord> mine;
  for (const auto& box : platform::headless::MessageBoxes())
    if (box.owner == window_) mine.push_back(box);
  return mine;
}

bool RunningDialog::WaitForStop() { return PollUntil([this] { return dialog_->m_transfer.m_bStop.load() != 0; }); }

bool RunningDialog::WaitForBoxes(std::size_t count) {
  return PollUntil([this, count] { return Boxes().size() >= count; });
}

bool RunningDialog::Tick() { return platform::headless::FireTimer(window_, kWatchdogTimerId); }
