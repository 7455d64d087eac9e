#pragma once
// What the steps of a pass share with the job that runs them and with the
// dialog's Cancel: whether the user cancelled, the failure's reason, the
// downloader Cancel must reach, and the paced bar. Its own record, so that the
// steps depend on it and never on the job.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "update/app/pass_observer.h"
#include "update/app/progress_pace.h"

class HttpDownloader;

class PassControl {
 public:
  explicit PassControl(std::shared_ptr<PassObserver> observer) : m_pObserver(std::move(observer)) {}

  bool Cancelled() const;
  // The user cancelled (any thread): the running download is aborted. Honoured
  // only until Decide: true when the pass is cancelled, false when it had
  // already been decided.
  bool Cancel();
  // From here on Cancel changes nothing; whether the pass was cancelled before.
  bool Decide();
  // When a download that Cancel aborted still runs, and the pass is not
  // decided: true, with the lock kept for good, so the job cannot leave it.
  bool HoldInDownload();

  // The first reason is what the failed end shows.
  void MarkFailed(const std::string& reason);
  bool Failed() const;
  std::string FailureReason() const;

  // The downloader that Cancel aborts while it runs; null when none does.
  void WatchDownloader(HttpDownloader* downloader);

  // A new step: its first report goes at once.
  void RestartPace() { m_pace = ProgressPace(); }
  // The step's progress in percent, paced (the job's thread only).
  void Progress(int percent) {
    if (m_pace.Take(percent)) m_pObserver->Progress(percent);
  }

 private:
  const std::shared_ptr<PassObserver> m_pObserver;
  ProgressPace m_pace;
  mutable std::mutex m_lock;  // Cancel against the start and end of a download, and against the decision
  std::atomic<bool> m_bCancelled{false};  // read without the lock, as a held download keeps it
  bool m_bDecided = false;
  HttpDownloader* m_pDownloader = nullptr;
  std::atomic<bool> m_bFailed{false};
  std::string m_strFailure;
};
