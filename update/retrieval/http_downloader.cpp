#include "update/retrieval/http_downloader.h"

#include "update/common/program_folders.h"
#include "update/common/trace.h"
#include "update/retrieval/transfer_threads.h"

void HttpDownloader::SetFolder(const std::string& folder) {
  if (!folder.empty()) {
    m_strFolder = folder;
    return;
  }
  m_strFolder = UpdateFolderPath();
}

std::string HttpDownloader::GetFolder() const { return m_strFolder; }

bool HttpDownloader::Enter(const std::shared_ptr<TransferJob>& job) {
  std::lock_guard<std::mutex> lock(m_runLock);
  if (m_bAborted) return false;
  m_running = job;
  return true;
}

void HttpDownloader::Leave() {
  std::lock_guard<std::mutex> lock(m_runLock);
  m_running.reset();
}

void HttpDownloader::Abort() {
  std::lock_guard<std::mutex> lock(m_runLock);
  m_bAborted = true;
  if (!m_running) return;
  int running = TransferJob::kRunning;
  m_running->m_nState.compare_exchange_strong(running, TransferJob::kAbandoned);
  m_running->m_http.Abort();
}

std::string HttpDownloader::FetchText(const std::string& url, unsigned timeoutMs) {
  auto job = std::make_shared<TransferJob>();
  job->m_strUrl = url;
  job->m_pDone.reset(new ManualResetEvent);
  // The thread holds the record; it never touches this object.
  if (!url.empty() && Enter(job) && !StartTransferThread([job] { FetchTextProc(job); })) Leave();
  const bool came = job->m_pDone->WaitFor(timeoutMs);
  Leave();
  if (came) {
    m_strOutcome = job->Outcome();
    return job->m_strBody;
  }
  const std::string why = job->Outcome();
  m_strOutcome = url.empty() ? std::string("no address")
                             : "no document within " + std::to_string(timeoutMs) + " ms" +
                                   (why.empty() ? std::string() : ": " + why);
  int running = TransferJob::kRunning;
  if (job->m_nState.compare_exchange_strong(running, TransferJob::kAbandoned) ||
      running == TransferJob::kAbandoned) {
    // The thread may be blocked in the HTTP library: close its handles so the
    // call returns. It keeps the record alive.
    job->m_http.Abort();
    return std::string();
  }
  // The thread had the whole body already and is handing it back.
  job->m_pDone->Wait();
  m_strOutcome = job->Outcome();
  return job->m_strBody;
}

DownloadResult HttpDownloader::Download(const std::string& url) {
  DownloadResult result;
  if (url.empty()) {
    result.outcome = "no address";
    return result;
  }
  auto job = std::make_shared<TransferJob>();
  job->m_strUrl = url;
  job->m_strFolder = GetFolder();
  job->m_bHashFiles = m_bHashFiles;
  job->m_strResumeSha256 = m_strResumeSha256;
  job->m_fnProgress = m_fnProgress;
  if (!Enter(job)) {
    result.outcome = "aborted before it started";
    Trace("Download of \"%s\" not started: aborted\n", url.c_str());
    return result;
  }
  result = FetchFile(*job);
  Leave();
  if (result.Done()) {
    Trace("Download done\n");
  } else {
    Trace("Download failed: %s\n", result.outcome.c_str());
  }
  return result;
}
