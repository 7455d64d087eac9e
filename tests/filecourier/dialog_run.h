#pragma once
// A transfer dialog as the program runs it: created from a command line on a
// thread of its own, which then runs the message loop until the dialog ends it;
// and what the user would see of it.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filecourier/transfer_dialog.h"
#include "platform/message_box.h"

namespace tarvo_test {

// A receive line that leaves the start to the receive button: report.txt of
// 819200 bytes from "nick" at 127.0.0.1, the given port, folders and host.
std::string WaitingReceiveLine(const std::string& saveFolder, const std::string& tempFolder,
                               platform::WindowHandle host, unsigned port = 5000);

// Bounded wait until the dialog's status line reads the text.
bool WaitForStatus(TransferDialog& dialog, const std::string& text);

// Dialog 129's controls where no resources exist (headless runtime); nothing
// to do where the test program carries the real template.
void RegisterTransferDialogTemplate();

// A message box the dialog showed.
struct ShownBox {
  std::string text;
  std::string caption;
  platform::MessageBoxKind kind;
};

class DialogRun {
 public:
  // Returns once set-up has run inside the creation.
  explicit DialogRun(const std::string& commandLine);
  // Stops the transfer's worker and ends a loop that still runs, as the close
  // button would. The dialog object itself stays until the process ends: the
  // program never waits for its worker thread, which may still be finishing
  // its last step.
  ~DialogRun();
  DialogRun(const DialogRun&) = delete;
  DialogRun& operator=(const DialogRun&) = delete;

  // Null when set-up left no window.
  TransferDialog* Dialog() { return window_ ? dialog_.get() : nullptr; }
  DccTransfer& Transfer() { return dialog_->m_transfer; }
  platform::WindowHandle Window() const { return window_; }
  // The loop's code once it has ended (bounded wait); -1 while it still runs.
  int WaitForExit();

  std::string Text(int id) const { return dialog_->FieldText(id); }
  std::string Status() const { return Text(kIdStatusField); }
  bool Visible(int id) const { return dialog_->IsControlVisible(id); }
  // Waits (generously) until the transfer has stopped and the dialog shows
  // all the engine told it.
  bool WaitForStop();

  // Headless runtime only (native builds): the boxes this dialog owns, in
  // order; a wait for at least count of them; the watchdog's tick, sent as its
  // timer would.
  std::vector<ShownBox> Boxes() const;
  bool WaitForBoxes(std::size_t count);
  // Until the workers of the transfer have ended and what they told is shown
  // (see the halves).
  void WaitForWorkers();
  bool Tick();

 private:
  std::unique_ptr<TransferDialog> dialog_;
  platform::WindowHandle window_ = 0;
  std::mutex lock_;
  std::condition_variable changed_;
  bool created_ = false;
  bool ended_ = false;
  int exitCode_ = -1;
  std::thread thread_;
};

// A send dialog for the file: its file choice picks the path (the headless
// choice natively; under Wine the real file-open dialog, answered from another
// thread while set-up waits in it).
std::unique_ptr<DialogRun> StartSendRun(const std::string& path, const std::string& commandLine);

// Polls the condition until it holds or a generous limit passes: a loaded
// machine may be slow, and nothing here measures speed.
bool PollUntil(const std::function<bool()>& condition);

}  // namespace tarvo_test
