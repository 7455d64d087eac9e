#pragma once
// The update's pass on a thread of its own: for each archive of the mode a
// download, then for each an unpack and an install, then the finish. It tells
// its window through a PassObserver and holds the record for its whole life,
// so a job that still runs after the user has cancelled touches only what it
// owns; it works on its own copy of the update document.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "update/app/pass_control.h"
#include "update/app/pass_observer.h"
#include "update/common/manual_reset_event.h"
#include "update/common/update_modes.h"
#include "update/common/update_steps.h"
#include "update/document/update_info.h"
#include "update/install/pass_files.h"

class InstallTransaction;

class UpdateJob : public std::enable_shared_from_this<UpdateJob> {
 public:
  // info may be null (an empty document).
  UpdateJob(std::shared_ptr<PassObserver> observer, UpdateMode mode, const UpdateInfo* info);
  ~UpdateJob();

  // Starts the pass on a new thread and returns at once; nothing for a mode
  // without archives, nor a second time.
  void Start();

  // True once the started job has ended, at once when none was started; false
  // when it still runs after the time.
  bool WaitUntilDone(unsigned milliseconds) { return !m_bStarted.load() || m_finished.WaitFor(milliseconds); }
  bool Started() const { return m_bStarted.load(); }

  // The user cancelled: the job stops at its next step (the download is
  // abandoned, extraction stops between entries) and plays back what it installed.
  // Honoured only until the finish has decided the pass: true when the pass
  // is cancelled, false when it had already been committed or played back.
  bool Cancel();
  bool WasCancelled() const { return m_control.Cancelled(); }
  // Waits for the job's thread to end; the process must not end before,
  // unless HoldInBlockedDownload said so.
  void Join();
  // After Cancel: waits up to the time for the job to end; true when it still
  // waits in a download that the abort could not break off (WinINet under
  // Wine stays in a read from a server that stopped sending). Such a job has
  // installed nothing, and it is held there for good, so that the process may
  // end under it.
  bool HoldInBlockedDownload(unsigned milliseconds);
  // After the finish: true when the update was installed and recorded.
  bool Installed() const { return m_bInstalled.load(); }

 private:
  // The pass, on the job's thread.
  void Run();
  // The bar and the message of a step.
  void Show(UpdateStep step);
  void Install();
  void Finish();
  // Commits a pass whose last install left every row done and was not
  // cancelled, plays back any other.
  bool FinishInstall(bool cancelled);

  const std::shared_ptr<PassObserver> m_pObserver;
  PassControl m_control;  // what the steps and Cancel share
  const UpdateMode m_mode;
  UpdateInfo m_info;

  ManualResetEvent m_finished;
  bool m_bBegun = false;  // Start was called (on the dialog's thread)
  std::atomic<bool> m_bStarted{false};
  std::atomic<bool> m_bInstalled{false};
  std::unique_ptr<InstallTransaction> m_pTransaction;  // made by the first install
  PassFiles m_brought;  // what the archives of this pass unpacked: all that COPY may take
  bool m_bLastRunComplete = false;
  std::thread m_thread;
};
