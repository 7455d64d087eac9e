#include "update/app/pass_control.h"

#include "update/common/trace.h"
#include "update/retrieval/http_downloader.h"

bool PassControl::Cancelled() const { return m_bCancelled.load(); }

bool PassControl::Cancel() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_bDecided) return m_bCancelled;
  m_bCancelled = true;
  if (m_pDownloader) m_pDownloader->Abort();
  return true;
}

bool PassControl::Decide() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_bDecided = true;
  return m_bCancelled;
}

bool PassControl::HoldInDownload() {
  m_lock.lock();
  if (m_pDownloader && !m_bDecided) return true;
  m_lock.unlock();
  return false;
}

void PassControl::MarkFailed(const std::string& reason) {
  Trace("UpdateJob: the pass cannot be complete: %s\n", reason.c_str());
  m_bFailed = true;
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_strFailure.empty()) m_strFailure = reason;
}

bool PassControl::Failed() const { return m_bFailed.load(); }

std::string PassControl::FailureReason() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_strFailure;
}

void PassControl::WatchDownloader(HttpDownloader* downloader) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_pDownloader = downloader;
  // A download about to start after Cancel returns at once.
  if (m_pDownloader && m_bCancelled) m_pDownloader->Abort();
}
