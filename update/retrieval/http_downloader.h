#pragma once
// One HTTP transfer at a time: text mode (the body in memory, on a thread of
// its own, waited for with a time-out) or file mode (the body into the
// download folder on the caller's thread, progress in percent to a callback).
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
// finish its last calls on memory that is alive; a file transfer's lives on
// the stack of Download, whose thread runs it.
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

// Where file transfers with a signed hash keep what a broken transfer left:
// beside the download folder ("...\Update\" gives "...\Update.partial\"), so
// that emptying the download folder never removes it, and nothing but the
// downloader reads it, by its signed hash, before it is placed.
std::string PartialFolderFor(const std::string& downloadFolder);

// A text transfer, on a thread of its own.
void FetchTextProc(std::shared_ptr<TransferJob> job);
// A file transfer, on the calling thread.
DownloadResult FetchFile(TransferJob& job);

class HttpDownloader {
 public:
  HttpDownloader() = default;
  HttpDownloader(const HttpDownloader&) = delete;
  HttpDownloader& operator=(const HttpDownloader&) = delete;

  // Empty: the program's own folder followed by "\Update\".
  void SetFolder(const std::string& folder);
  std::string GetFolder() const;

  // The body, or empty text when the transfer failed or did not end within
  // the time-out; m_strOutcome then says how it ended.
  std::string FetchText(const std::string& url, unsigned timeoutMs);
  // One file transfer into the download folder, on the calling thread;
  // returns when it has ended.
  DownloadResult Download(const std::string& url);

  // Stops the running transfer, from any thread: its blocking calls return,
  // and it fails as a broken transfer does. No later transfer of this
  // downloader starts.
  void Abort();

  // The percent of a file transfer's announced length, each time it rises;
  // called on the transfer's thread. Set before a transfer starts.
  std::function<void(int)> m_fnProgress;
  // File-mode bodies are hashed while written, for DownloadResult::sha256;
  // set before a transfer starts.
  bool m_bHashFiles = false;
  // The signed SHA-256 of the next file transfer (with m_bHashFiles). Its body
  // then goes to the partial folder under this name and to the download
  // folder only whole: a transfer that breaks off leaves the part for the next
  // one, which asks for the rest (Range) and hashes the part first. A server
  // that answers 200 sends the whole file again; a continued file that does
  // not hash to this is deleted and fetched whole once.
  std::string m_strResumeSha256;
  // How the last FetchText ended, in words for the outcome report.
  std::string m_strOutcome;

 private:
  // Makes the job the running one; false after Abort.
  bool Enter(const std::shared_ptr<TransferJob>& job);
  void Leave();

  std::string m_strFolder = "C:\\";
  std::mutex m_runLock;  // Abort against a transfer's start and end
  std::shared_ptr<TransferJob> m_running;
  bool m_bAborted = false;
};
