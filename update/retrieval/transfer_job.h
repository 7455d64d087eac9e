#pragma once
// One transfer's record and the procedures that run it (transfer_proc.cpp).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/http.h"
#include "update/common/manual_reset_event.h"

// The record one transfer works on. A text transfer's is owned jointly by its
// thread and FetchText, so that a transfer stopped at the time-out can still
// finish its last calls on memory that is alive; a file transfer's is held by
// Download, on whose thread it runs, and reached by Abort while it runs.
struct TransferJob {
  enum State { kRunning, kFinishing, kAbandoned };

  std::string m_strUrl;
  std::string m_strBody;    // text mode: the body, piece by piece
  std::string m_strFolder;  // file mode: the download folder; text mode: empty
  std::unique_ptr<ManualResetEvent> m_pDone;  // text mode: set when the body is whole

  // File mode: as HttpDownloader's m_bHashFiles, m_strResumeSha256 and
  // m_fnProgress when the transfer started.
  bool m_bHashFiles = false;
  std::string m_strResumeSha256;
  std::function<void(int)> m_fnProgress;

  platform::HttpTransfer m_http;

  // Why the transfer failed, or how its text came; read by another thread.
  void NoteOutcome(const std::string& text) {
    std::lock_guard<std::mutex> hold(m_outcomeLock);
    m_strOutcome = text;
  }
  std::string Outcome() {
    std::lock_guard<std::mutex> hold(m_outcomeLock);
    return m_strOutcome;
  }
  // The HTTP library's cause of the failure, when it was the library's.
  std::optional<platform::HttpError> m_error;

  // Whoever moves it away from kRunning first decides between the hand-back
  // (the thread) and the stop (FetchText's time-out, Abort).
  std::atomic<int> m_nState{kRunning};

 private:
  std::mutex m_outcomeLock;
  std::string m_strOutcome;
};

// How a file transfer ended.
struct DownloadResult {
  std::string path;     // the whole file in the download folder; empty after a failure
  std::string sha256;   // its SHA-256 (lower-case hex), when hashing was asked for
  // How it ended, in words for the outcome report: "complete", how it was
  // resumed, or why it failed.
  std::string outcome;
  std::optional<platform::HttpError> error;  // the library's cause, when the failure was the library's
  bool Done() const { return !path.empty(); }
};

// A text transfer, on a thread of its own.
void FetchTextProc(std::shared_ptr<TransferJob> job);
// A file transfer, on the calling thread.
DownloadResult FetchFile(TransferJob& job);
