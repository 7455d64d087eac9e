#include "filecourier/dialog_run.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/dialog.h"
#include "platform/net.h"

namespace tarvo_test {
namespace {
std::mutex g_retiredLock;
// Never destroyed, not even when the process ends: a worker may still be
// finishing its last step on one of these while the exit runs.
std::vector<std::unique_ptr<TransferDialog>>& Retired() {
  static auto* retired = new std::vector<std::unique_ptr<TransferDialog>>;
  return *retired;
}
}  // namespace

std::string WaitingReceiveLine(const std::string& saveFolder, const std::string& tempFolder,
                               platform::WindowHandle host, unsigned port) {
  return "RECV report.txt nick 2130706433 " + std::to_string(port) + " 819200 " + saveFolder + " " +
         tempFolder + " " + std::to_string(host);
}

bool WaitForStatus(TransferDialog& dialog, const std::string& text) {
  for (int i = 0; i < 400; ++i) {
    if (dialog.FieldText(kIdStatusField) == text) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool PollUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

DialogRun::DialogRun(const std::string& commandLine) : dialog_(new TransferDialog) {
  RegisterTransferDialogTemplate();
  std::strncpy(dialog_->m_szCmdLine, commandLine.c_str(), sizeof dialog_->m_szCmdLine - 1);
  thread_ = std::thread([this] {
    const bool made = dialog_->Create(kIdDialog);
    int code = 0;
    {
      std::lock_guard<std::mutex> guard(lock_);
      window_ = made ? dialog_->Handle() : 0;
      created_ = true;
    }
    changed_.notify_all();
    if (made) {
      platform::ShowTopWindow(dialog_->Handle(), 5);  // SW_SHOW: a test process has no show command of its own
      code = platform::RunMessageLoop();
    }
    std::lock_guard<std::mutex> guard(lock_);
    ended_ = true;
    exitCode_ = code;
    changed_.notify_all();
  });
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [this] { return created_; });
}

DialogRun::~DialogRun() {
  // A worker still in its loop stops at its next step or blocked call.
  DccTransfer& t = dialog_->m_transfer;
  t.m_bStop = 1;
  t.m_bWoken = 1;
  platform::WakeSocket(t.m_hSocket);  // a running worker ends and closes it
  WaitForWorkers();
  bool running;
  {
    std::lock_guard<std::mutex> guard(lock_);
    running = !ended_;
  }
  if (running && window_) {
    platform::SendWindowMessage(window_, platform::kMsgCommand, kIdCloseButton, 0);
  }
  thread_.join();
  std::lock_guard<std::mutex> guard(g_retiredLock);
  Retired().push_back(std::move(dialog_));
}

int DialogRun::WaitForExit() {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait_for(guard, std::chrono::seconds(20), [this] { return ended_; });
  return ended_ ? exitCode_ : -1;
}

// The engine's stop comes after its last report; the dialog's thread shows
// the reports on its own time.
bool DialogRun::WaitForStop() {
  return PollUntil([this] { return dialog_->m_transfer.m_bStop.load() != 0 && dialog_->DisplayIdle(); });
}

}  // namespace tarvo_test
