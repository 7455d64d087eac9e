#pragma once
// One HTTP transfer at a time, on a thread of its own: text mode (the body in
// memory, waited for with a time-out) or file mode (the body into the download
// folder, progress in percent to a window).
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/http.h"
#include "platform/window.h"
#include "update/common/manual_reset_event.h"

class HttpDownloader;

// The record one transfer thread works on. Owned jointly by the thread and,
// in text mode, by FetchText, so that a transfer stopped at the time-out can
// still finish its last calls on memory that is alive.
struct TransferJob {
  enum State { kRunning, kFinishing, kAbandoned };

  std::string m_strUrl;
  std::string m_strBody;    // text mode: the body, piece by piece
  std::string m_strFolder;  // file mode: the download folder; text mode: empty
  std::unique_ptr<ManualResetEvent> m_hDone;  // set: text mode
  HttpDownloader* m_pOwner = nullptr;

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

  // Whoever moves it away from kRunning first decides between the hand-back
  // (the thread) and the stop (FetchText's time-out, Abort).
  std::atomic<int> m_nState{kRunning};

 private:
  std::mutex m_outcomeLock;
  std::string m_strOutcome;
};

// Where file transfers with a signed hash keep what a broken transfer left:
// beside the download folder ("...\Update\" gives "...\Update.partial\"), so
// that emptying the download folder never removes it, and nothing but the
// downloader reads it, by its signed hash, before it is placed.
std::string PartialFolderFor(const std::string& downloadFolder);

// The transfer thread's procedure.
void TransferProc(std::shared_ptr<TransferJob> job);

class HttpDownloader {
 public:
  HttpDownloader() = default;
  HttpDownloader(const HttpDownloader&) = delete;
  HttpDownloader& operator=(const HttpDownloader&) = delete;

  // Empty: the program's own folder followed by "\Update\".
  void SetFolder(const std::string& folder);
  std::string GetFolder() const;

  // The body, or empty text when the transfer failed or did not end within the time-out.
  std::string FetchText(const std::string& url, unsigned timeoutMs);
  // One file-mode transfer; returns when it has ended. PopFinished then gives the path.
  void DownloadNow(const std::string& url);

  // Stops the running transfer, from any thread: its blocking calls return,
  // it fails as a broken transfer does (the address goes back to the pending
  // list) and DownloadNow returns. No later transfer of this
  // downloader starts.
  void Abort();

  void AddUrl(const std::string& url, int clearFirst);
  void StartNext();
  std::string PopFinished();
  // The SHA-256 (lower-case hex) of the file that the last file-mode transfer
  // finished, computed while it was written; empty when none finished or
  // m_bHashFiles was not set.
  std::string FinishedSha256() const { return m_strFinishedSha256; }
  std::string PopPending();

  // Called on the transfer's thread.
  void FinishJob(const std::string& path, const std::string& sha256 = std::string());
  void ReLoadFile(const std::string& url);
  void ReportProgress(int percent);

  platform::WindowHandle m_pProgressWnd = 0;
  // File-mode bodies are hashed while written, for FinishedSha256; set before
  // a transfer starts.
  bool m_bHashFiles = false;
  // The signed SHA-256 of the next file transfer (with m_bHashFiles). Its body
  // then goes to the partial folder under this name and to the download
  // folder only whole: a transfer that breaks off leaves the part for the next
  // one, which asks for the rest (Range) and hashes the part first. A server
  // that answers 200 sends the whole file again; a continued file that does
  // not hash to this is deleted and fetched whole once.
  std::string m_strResumeSha256;
  // How the last transfer ended, in words for the outcome report: "complete",
  // how it was resumed, or why it failed. Read once the transfer has ended.
  std::string m_strOutcome;
  // The running transfer (its record), null while idle. Clearing it is a
  // transfer's last access to this object.
  std::atomic<const TransferJob*> m_pThread{nullptr};
  std::deque<std::string> m_listPending;
  std::deque<std::string> m_listFinished;
  std::string m_strFinishedSha256;
  std::string m_strFolder = "C:\\";

 private:
  // Starts the first pending address; false when nothing was started.
  bool StartPending();
  bool Launch(const std::shared_ptr<TransferJob>& job);
  // A transfer's last access to this object: the mark is cleared.
  void Idle();

  std::mutex m_runLock;  // Abort against a transfer's start and end
  std::shared_ptr<TransferJob> m_running;
  bool m_bAborted = false;
  // Set when the downloader falls idle: DownloadNow waits on it. Shared, so
  // that the transfer's last call can set it after the owner may be gone.
  std::shared_ptr<ManualResetEvent> m_idle = std::make_shared<ManualResetEvent>();
};
