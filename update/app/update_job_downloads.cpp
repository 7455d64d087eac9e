// The download jobs: fetch the archives of the mode, hand each to the unpack
// and install steps, then finish.
#include <thread>

#include "platform/fs.h"
#include "update/app/document_trust.h"
#include "update/app/update_job.h"
#include "update/common/pass_outcome.h"
#include "update/common/file_helpers.h"
#include "update/common/program_folders.h"
#include "update/common/trace.h"
#include "update/common/update_modes.h"
#include "update/common/update_steps.h"
#include "update/install/pass_files.h"
#include "update/retrieval/download_target.h"
#include "update/retrieval/http_downloader.h"

namespace {

// One file-mode download into the update folder, with its progress on the
// dialog's bar; the written file's path, or empty text after a failure. An
// archive the build cannot trust is a failed download, and is not kept.
std::string DownloadArchive(UpdateJob& job, const std::string& url, const std::string& signedSha256) {
  HttpDownloader downloader;
  downloader.SetFolder("");
  downloader.m_pProgressWnd = job.m_progress.Handle();
  downloader.m_bHashFiles = !BuiltInPublicKey().empty();
  // Only a signed hash can vouch for a part kept from an earlier pass.
  if (downloader.m_bHashFiles) downloader.m_strResumeSha256 = signedSha256;
  job.WatchDownloader(&downloader);
  if (!url.empty()) downloader.DownloadNow(url);
  job.WatchDownloader(nullptr);
  std::string path = downloader.PopFinished();
  if (path.empty()) {
    Trace("Download of \"%s\" failed: %s\n", url.c_str(), downloader.m_strOutcome.c_str());
  } else {
    Trace("Downloaded \"%s\" to \"%s\"\n", url.c_str(), path.c_str());
  }
  if (!url.empty()) NoteOutcome("download " + url, job.Cancelled() ? "cancelled" : downloader.m_strOutcome);
  if (path.empty()) {
    job.MarkFailed("다운로드: " + (url.empty() ? std::string("no address") : downloader.m_strOutcome));
  } else if (!TrustArchive(url, signedSha256, downloader.FinishedSha256())) {
    platform::RemoveFile(path);
    path.clear();
    job.MarkFailed("다운로드: SHA-256 not as signed");
  }
  return job.Cancelled() ? std::string() : path;
}

// Once every archive of the pass is whole, what the partial folder still holds
// belongs to no archive of this document (an older version's broken download).
void DropStaleParts() {
  const std::string folder = UpdateFolderPath();
  if (!folder.empty()) DeleteFolderTree(PartialFolderFor(folder), true);
}

void OneArchiveJob(const std::shared_ptr<UpdateJob>& job, const std::string& url, const std::string& signedSha256) {
  std::string path = DownloadArchive(*job, url, signedSha256);
  if (!path.empty()) DropStaleParts();
  job->OnArchiveDownloaded(path);
  job->RunStep(kStepFinish);
  job->Finished().Set();
}

}  // namespace

void ProgramDownloadJob(std::shared_ptr<UpdateJob> job) {
  OneArchiveJob(job, job->m_info.GetDownloadUrl(), job->m_info.m_strDownloadUrlSha256);
}

void OptionDownloadJob(std::shared_ptr<UpdateJob> job) {
  OneArchiveJob(job, job->m_info.GetDownOptUrl(), job->m_info.m_strDownOptUrlSha256);
}

void DatDownloadJob(std::shared_ptr<UpdateJob> job) {
  OneArchiveJob(job, job->m_info.GetDownDatUrl(), job->m_info.m_strDownDatUrlSha256);
}

namespace {

enum class Naming { kTwoArchives, kOneArchive, kClash };

// Both archives land in the update folder under their address's last segment.
// One address with one signed hash is one archive, fetched and unpacked once;
// two archives of one file name would overwrite each other there.
Naming NamingOf(const UpdateInfo& info) {
  const std::string folder = UpdateFolderPath();
  const DownloadTarget option = DownloadTargetFor(folder, info.GetDownOptUrl());
  const DownloadTarget data = DownloadTargetFor(folder, info.GetDownDatUrl());
  if (FoldedPath(option.path) != FoldedPath(data.path)) return Naming::kTwoArchives;
  const bool same = info.GetDownOptUrl() == info.GetDownDatUrl() &&
                    info.m_strDownOptUrlSha256 == info.m_strDownDatUrlSha256;
  return same ? Naming::kOneArchive : Naming::kClash;
}

}  // namespace

void OptionAndDatDownloadJob(std::shared_ptr<UpdateJob> job) {
  const Naming naming = NamingOf(job->m_info);
  if (naming == Naming::kClash) {
    NoteOutcome("download", "the option and data file archives are two archives of one file name (" +
                                job->m_info.GetDownOptUrl() + ", " + job->m_info.GetDownDatUrl() +
                                "): the maker must name them apart");
    job->MarkFailed("다운로드: two archives, one name");
    job->RunStep(kStepFinish);
    job->Finished().Set();
    return;
  }
  if (naming == Naming::kOneArchive) {
    OneArchiveJob(job, job->m_info.GetDownOptUrl(), job->m_info.m_strDownOptUrlSha256);
    return;
  }
  // Both archives are on disk before either is unpacked.
  std::string optionPath = DownloadArchive(*job, job->m_info.GetDownOptUrl(), job->m_info.m_strDownOptUrlSha256);
  std::string dataPath = DownloadArchive(*job, job->m_info.GetDownDatUrl(), job->m_info.m_strDownDatUrlSha256);
  if (!optionPath.empty() && !dataPath.empty()) DropStaleParts();
  job->OnArchiveDownloaded(optionPath);
  job->OnArchiveDownloaded(dataPath);
  job->RunStep(kStepFinish);
  job->Finished().Set();
}

void UpdateJob::StartDownloadJob() {
  void (*procedure)(std::shared_ptr<UpdateJob>) = nullptr;
  switch (m_nMode) {
    case kModeProgram: procedure = ProgramDownloadJob; break;
    case kModeOption: procedure = OptionDownloadJob; break;
    case kModeDataFile: procedure = DatDownloadJob; break;
    case kModeOptionAndDataFile: procedure = OptionAndDatDownloadJob; break;
    default: return;
  }
  // The thread holds the record; the pass joins it before the process ends.
  m_bStarted = true;
  std::thread(procedure, shared_from_this()).swap(m_thread);
}

bool UpdateJob::Cancel() {
  std::lock_guard<std::mutex> hold(m_cancelLock);
  if (m_bDecided) return m_bCancelled;
  m_bCancelled = true;
  if (m_pDownloader) m_pDownloader->Abort();
  return true;
}

bool UpdateJob::HoldInBlockedDownload(unsigned milliseconds) {
  if (WaitUntilDone(milliseconds)) return false;
  m_cancelLock.lock();
  // Kept locked: the job cannot leave its download (WatchDownloader) any more.
  if (m_pDownloader && !m_bDecided) return true;
  m_cancelLock.unlock();
  return false;
}

bool UpdateJob::DecideOutcome() {
  std::lock_guard<std::mutex> hold(m_cancelLock);
  m_bDecided = true;
  return m_bCancelled;
}

void UpdateJob::WatchDownloader(HttpDownloader* downloader) {
  std::lock_guard<std::mutex> hold(m_cancelLock);
  m_pDownloader = downloader;
  // A download about to start after Cancel returns at once.
  if (m_pDownloader && m_bCancelled) m_pDownloader->Abort();
}

void UpdateJob::OnArchiveDownloaded(const std::string& path) {
  if (Cancelled()) return;
  RunStep(kStepUnpack);
  UnpackArchive(path);
}
