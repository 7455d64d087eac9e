#include "update/retrieval/http_downloader.h"

#include <algorithm>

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

std::string PartialFolderFor(const std::string& downloadFolder) {
  std::string folder = downloadFolder;
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder + ".partial\\";
}

bool HttpDownloader::Launch(const std::shared_ptr<TransferJob>& job) {
  // Held until the thread runs, so that its end (Idle) cannot come first.
  std::lock_guard<std::mutex> lock(m_runLock);
  if (m_bAborted) return false;
  const TransferJob* before = m_pThread.exchange(job.get());
  if (!StartTransferThread([job] { TransferProc(job); })) {
    m_pThread.store(before);
    return false;
  }
  m_running = job;
  return true;
}

void HttpDownloader::Idle() {
  {
    std::lock_guard<std::mutex> lock(m_runLock);
    m_running.reset();
  }
  // After this store the owner may be gone: the signal is this call's own copy.
  const std::shared_ptr<ManualResetEvent> idle = m_idle;
  m_pThread.store(nullptr);
  idle->Set();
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
  std::string result;
  auto job = std::make_shared<TransferJob>();
  job->m_strUrl = url;
  job->m_hDone.reset(new ManualResetEvent);
  job->m_pOwner = this;
  m_listFinished.clear();
  m_strFinishedSha256.clear();
  if (!url.empty()) Launch(job);

  if (job->m_hDone->WaitFor(timeoutMs)) {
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
    // call returns. It keeps the record alive and never touches this object again.
    job->m_http.Abort();
    return result;
  }
  // The thread had the whole body already and is handing it back.
  job->m_hDone->Wait();
  m_strOutcome = job->Outcome();
  return job->m_strBody;
}

void HttpDownloader::DownloadNow(const std::string& url) {
  if (!url.empty()) AddUrl(url, 1);
  m_idle->Reset();
  StartNext();
  // Only the end of the last transfer of the chain (Idle) clears the mark and sets the signal.
  if (m_pThread.load()) m_idle->Wait();
  if (m_listFinished.empty()) {
    Trace("DownloadNow failed: %s\n", m_strOutcome.c_str());
  } else {
    Trace("DownloadNow Success\n");
  }
}

void HttpDownloader::AddUrl(const std::string& url, int clearFirst) {
  if (clearFirst) m_listPending.clear();
  m_listPending.push_back(url);
}

bool HttpDownloader::StartPending() {
  auto job = std::make_shared<TransferJob>();
  job->m_strUrl = PopPending();
  job->m_strFolder = GetFolder();
  job->m_pOwner = this;
  m_listFinished.clear();
  m_strFinishedSha256.clear();
  if (job->m_strUrl.empty()) return false;
  return Launch(job);
}

void HttpDownloader::StartNext() { StartPending(); }

static std::string PopFront(std::deque<std::string>& list) {
  if (list.empty()) return std::string();
  std::string head = list.front();
  list.pop_front();
  return head;
}

std::string HttpDownloader::PopFinished() { return PopFront(m_listFinished); }

std::string HttpDownloader::PopPending() { return PopFront(m_listPending); }

void HttpDownloader::FinishJob(const std::string& path, const std::string& sha256) {
  m_listFinished.push_back(path);
  m_strFinishedSha256 = sha256;
  Trace("FinishJob\n");
  // A started successor takes over the mark; otherwise the downloader is idle.
  if (m_listPending.empty() || !StartPending()) Idle();
}

void HttpDownloader::ReLoadFile(const std::string& url) {
  m_listPending.push_back(url);
  Trace("ReLoadFile\n");
  Idle();
}

void HttpDownloader::ReportProgress(int percent) {
  if (!m_pProgressWnd) return;
  percent = std::clamp(percent, 0, 100);
  platform::SendWindowMessage(m_pProgressWnd, platform::kMsgProgressSetPos, static_cast<std::uintptr_t>(percent), 0);
}
