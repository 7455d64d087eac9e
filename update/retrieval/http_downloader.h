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

#include "update/retrieval/download_target.h"
#include "update/retrieval/transfer_job.h"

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
