// Unpacking one downloaded archive into its own folder.
#include "platform/fs.h"
#include "platform/text.h"
#include "platform/tick_count.h"
#include "update/app/update_job.h"
#include "update/common/failure_cause.h"
#include "update/common/pass_outcome.h"
#include "update/common/trace.h"
#include "update/common/update_steps.h"
#include "update/zip/zip_archive.h"

namespace {
// Under Wine a read or write costs about the same whatever its size: large
// pieces, not the 64 KiB ones of the reader's default.
constexpr std::uint32_t kUnpackBuffer = 1 << 20;
// The bar moves at most about 30 times a second, and by posted messages: a
// thousand small entries must not wait for the dialog's thread a thousand times.
constexpr std::uint32_t kProgressPaceMs = 33;

class UnpackProgress {
 public:
  UnpackProgress(platform::ProgressBar& bar, int count) : m_bar(bar), m_nCount(count) {}
  void Done(int entries) {
    const int percent = entries * 100 / m_nCount;
    const std::uint32_t now = platform::TickCount();
    if (percent == m_nShown || (entries < m_nCount && m_bPosted && now - m_nLast < kProgressPaceMs)) return;
    m_bar.PostPos(percent);
    m_nShown = percent;
    m_nLast = now;
    m_bPosted = true;
  }

 private:
  platform::ProgressBar& m_bar;
  const int m_nCount;
  int m_nShown = 0;
  std::uint32_t m_nLast = 0;
  bool m_bPosted = false;
};

// Extracts one entry. The update folder starts empty, so nothing is cleared
// first (under Wine a lookup of a name that is not there reads the whole
// folder); only a write that fails, an older or read-only copy from another
// archive of the pass in the way, clears that copy and tries once more.
ZipExtractResult Extract(ZipArchive& archive, int index, const std::string& folder, const std::string& target) {
  ZipExtractResult result = archive.ExtractEntry(index, folder, kUnpackBuffer);
  if (result != ZipExtractResult::WriteFailed || target.empty()) return result;
  platform::SetAttribute(target, platform::FileAttribute::Normal);
  if (platform::RemoveFile(target) != platform::RemoveResult::Removed) return result;
  return archive.ExtractEntry(index, folder, kUnpackBuffer);
}
}  // namespace

void UpdateJob::UnpackArchive(const std::string& path) {
  const std::size_t slash = platform::FindLastBackslash(path);
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  ZipArchive archive;
  // A missing or broken archive (or a failed download) is left as it is, and
  // nothing is installed; the job goes on to its last step.
  if (path.empty()) {
    Trace("UnpackArchive: no archive, its download failed\n");
    MarkFailed("다운로드: no archive");
    return;
  }
  if (!archive.Open(path)) {
    Trace("UnpackArchive: cannot open \"%s\"\n", path.c_str());
    NoteOutcome("unpack " + path, "not a ZIP archive that can be read");
    MarkFailed("압축 해제: not a ZIP archive");
    return;
  }
  const int count = archive.GetCount();
  UnpackProgress progress(m_progress, count);
  for (int i = 0; i < count; ++i) {
    if (Cancelled()) {
      archive.Close();
      return;
    }
    // A name the reader refuses has no target: the extraction then fails for it.
    const std::string target = archive.TargetPath(i, folder);
    platform::ClearNotedFailure();
    if (Extract(archive, i, folder, target) != ZipExtractResult::Extracted) {
      Trace("UnpackArchive: entry %d of \"%s\" failed\n", i, path.c_str());
      const std::string entry = "entry " + std::to_string(i) + " (" + archive.TargetPath(i, std::string()) + ")";
      NoteOutcome("unpack " + path, WithNotedCause(entry + " could not be extracted"));
      MarkFailed("압축 해제: " + WithNotedCause(entry));
      archive.Close();
      return;
    }
    // The extraction checked the bytes against the entry's CRC-32.
    ZipEntryInfo info;
    archive.GetEntryInfo(i, info);
    m_brought.Add(target, {info.uncompressedSize, info.crc32}, info.folder);
    progress.Done(i + 1);
  }
  archive.Close();
  platform::RemoveFile(path);
  RunStep(kStepInstall);
}
