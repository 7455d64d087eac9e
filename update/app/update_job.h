#pragma once
// The update's steps and its download job, shared by the dialog and the job's
// thread. The job holds this record for its whole life, so a job that still runs
// after the user has cancelled touches only what it owns: the dialog's window and
// controls are addressed by handle (a message to a window that is gone does
// nothing), and the job works on its own copy of the update document.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/window.h"
#include "update/common/manual_reset_event.h"
#include "update/document/update_info.h"
#include "update/install/pass_files.h"

class HttpDownloader;
class InstallTransaction;

class UpdateJob : public std::enable_shared_from_this<UpdateJob> {
 public:
  // info may be null (an empty document).
  UpdateJob(platform::WindowHandle dialog, platform::WindowHandle progress, int mode, const UpdateInfo* info);
  ~UpdateJob();

  // The step driver (update_steps.h): download, unpack, install, finish;
  // another number does nothing.
  void RunStep(int step);
  // Starts the job of the mode on a new thread and returns at once; nothing for
  // a mode without a job.
  void StartDownloadJob();
  // The unpack step, then the archive's extraction (which runs the install
  // step when it is complete).
  void OnArchiveDownloaded(const std::string& path);
  // Extracts every entry into the archive's folder, deletes the archive and runs
  // step 2; stops without installing at the first entry that fails.
  void UnpackArchive(const std::string& path);

  // Set when a started job has run its last step.
  ManualResetEvent& Finished() { return m_finished; }
  // True once the started job has ended, at once when none was started; false
  // when it still runs after the time.
  bool WaitUntilDone(unsigned milliseconds) { return !m_bStarted.load() || m_finished.WaitFor(milliseconds); }

  // The user cancelled: the job stops at its next step (the download is
  // abandoned, extraction stops between entries) and plays back what it installed.
  // Honoured only until the last step has decided the pass: true when the pass
  // is cancelled, false when it had already been committed or played back.
  bool Cancel();
  bool Cancelled() const { return m_bCancelled.load(); }
  // The downloader that Cancel aborts while it runs; null when none does.
  void WatchDownloader(HttpDownloader* downloader);
  // A download or an extraction failed: the pass cannot be complete. The
  // first reason is what the failed end shows.
  void MarkFailed(const std::string& reason);
  std::string FailureReason() const;
  // Waits for the job's thread to end; the process must not end before,
  // unless HoldInBlockedDownload said so.
  void Join();
  // After Cancel: waits up to the time for the job to end; true when it still
  // waits in a download that the abort could not break off (WinINet under
  // Wine stays in a read from a server that stopped sending). Such a job has
  // installed nothing, and it is held there for good, so that the process may
  // end under it.
  bool HoldInBlockedDownload(unsigned milliseconds);
  // After the last step: true when the update was installed and recorded.
  bool Installed() const { return m_bInstalled.load(); }

  const platform::WindowHandle m_hDialog;
  platform::ProgressBar m_progress;
  const int m_nMode;
  UpdateInfo m_info;

 private:
  // The last step's install outcome: commits a pass whose last run left every
  // row done and was not cancelled, plays back any other.
  bool FinishInstall(bool cancelled);
  // From here on Cancel changes nothing; whether the pass was cancelled before.
  bool DecideOutcome();

  ManualResetEvent m_finished;
  std::atomic<bool> m_bStarted{false};
  std::atomic<bool> m_bCancelled{false};
  // Cancel against the start and end of a download, and against the decision.
  std::mutex m_cancelLock;
  bool m_bDecided = false;
  HttpDownloader* m_pDownloader = nullptr;
  std::atomic<bool> m_bFailed{false};
  mutable std::mutex m_reasonLock;
  std::string m_strFailure;  // the first reason given to MarkFailed
  std::atomic<bool> m_bInstalled{false};
  std::unique_ptr<InstallTransaction> m_pTransaction;  // made by the first install step
  PassFiles m_brought;  // what the archives of this pass unpacked: all that COPY may take
  bool m_bLastRunComplete = false;
  std::thread m_thread;
};

// The jobs, one per update mode that downloads, each on its own thread.
void ProgramDownloadJob(std::shared_ptr<UpdateJob> job);
void OptionDownloadJob(std::shared_ptr<UpdateJob> job);
void DatDownloadJob(std::shared_ptr<UpdateJob> job);
void OptionAndDatDownloadJob(std::shared_ptr<UpdateJob> job);
