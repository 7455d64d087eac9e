#include "update/app/pass_download.h"

#include "platform/fs.h"
#include "update/app/document_trust.h"
#include "update/common/file_helpers.h"
#include "update/common/pass_outcome.h"
#include "update/common/program_folders.h"
#include "update/common/trace.h"
#include "update/document/update_info.h"
#include "update/install/pass_files.h"
#include "update/retrieval/download_target.h"
#include "update/retrieval/http_downloader.h"

namespace {

// What the failed end shows of a download that failed; the one place its words are made.
std::string DownloadFailureReason(const std::string& url, const DownloadResult& result) {
  return "다운로드: " + (url.empty() ? std::string("no address") : result.outcome);
}

ArchivePlan OptionAndDataFile(const UpdateInfo& info) {
  const ArchiveRef option{info.GetDownOptUrl(), info.m_strDownOptUrlSha256};
  const ArchiveRef data{info.GetDownDatUrl(), info.m_strDownDatUrlSha256};
  // Both archives land in the update folder under their address's last segment.
  const std::string folder = UpdateFolderPath();
  if (FoldedPath(DownloadTargetFor(folder, option.url).path) != FoldedPath(DownloadTargetFor(folder, data.url).path)) {
    return {{option, data}, std::string()};
  }
  if (option.url == data.url && option.signedSha256 == data.signedSha256) return {{option}, std::string()};
  NoteOutcome("download", "the option and data file archives are two archives of one file name (" + option.url +
                              ", " + data.url + "): the maker must name them apart");
  return {{}, "다운로드: two archives, one name"};
}

}  // namespace

ArchivePlan ArchivesOf(UpdateMode mode, const UpdateInfo& info) {
  switch (mode) {
    case UpdateMode::kProgram: return {{{info.GetDownloadUrl(), info.m_strDownloadUrlSha256}}, std::string()};
    case UpdateMode::kOption: return {{{info.GetDownOptUrl(), info.m_strDownOptUrlSha256}}, std::string()};
    case UpdateMode::kDataFile: return {{{info.GetDownDatUrl(), info.m_strDownDatUrlSha256}}, std::string()};
    case UpdateMode::kOptionAndDataFile: return OptionAndDataFile(info);
    case UpdateMode::kNothing: break;
  }
  return {};
}

std::string DownloadArchive(PassControl& pass, const ArchiveRef& archive) {
  const std::string& url = archive.url;
  HttpDownloader downloader;
  downloader.SetFolder("");
  downloader.m_fnProgress = [&pass](int percent) { pass.Progress(percent); };
  downloader.m_bHashFiles = !BuiltInPublicKey().empty();
  // Only a signed hash can vouch for a part kept from an earlier pass.
  if (downloader.m_bHashFiles) downloader.m_strResumeSha256 = archive.signedSha256;
  pass.WatchDownloader(&downloader);
  DownloadResult result = url.empty() ? DownloadResult() : downloader.Download(url);
  pass.WatchDownloader(nullptr);
  if (result.Done()) {
    Trace("Downloaded \"%s\" to \"%s\"\n", url.c_str(), result.path.c_str());
  } else {
    Trace("Download of \"%s\" failed: %s\n", url.c_str(), result.outcome.c_str());
  }
  if (!url.empty()) NoteOutcome("download " + url, pass.Cancelled() ? "cancelled" : result.outcome);
  std::string path = result.path;
  if (!result.Done()) {
    pass.MarkFailed(DownloadFailureReason(url, result));
  } else if (!TrustArchive(url, archive.signedSha256, result.sha256)) {
    platform::RemoveFile(path);
    path.clear();
    pass.MarkFailed("다운로드: SHA-256 not as signed");
  }
  return pass.Cancelled() ? std::string() : path;
}

void DropStaleParts() {
  const std::string folder = UpdateFolderPath();
  if (!folder.empty()) DeleteFolderTree(PartialFolderFor(folder), true);
}
