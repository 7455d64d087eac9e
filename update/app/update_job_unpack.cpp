// Unpacking one downloaded archive into its own folder.
#include "platform/fs.h"
#include "platform/text.h"
#include "update/app/update_job.h"
#include "update/common/pass_outcome.h"
#include "update/common/trace.h"
#include "update/common/update_steps.h"
#include "update/zip/zip_archive.h"

namespace {
// Under Wine a read or write costs about the same whatever its size: large
// pieces, not the 64 KiB ones of the reader's default.
constexpr std::uint32_t kUnpackBuffer = 1 << 20;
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
  for (int i = 0; i < count; ++i) {
    if (Cancelled()) {
      archive.Close();
      return;
    }
    // An older or read-only copy would block the extraction. A name the reader
    // refuses has no target: the extraction below then fails for it.
    const std::string target = archive.TargetPath(i, folder);
    if (!target.empty()) {
      platform::SetAttribute(target, platform::FileAttribute::Normal);
      platform::RemoveFile(target);
    }
    if (archive.ExtractEntry(i, folder, kUnpackBuffer) != ZipExtractResult::Extracted) {
      Trace("UnpackArchive: entry %d of \"%s\" failed\n", i, path.c_str());
      NoteOutcome("unpack " + path, "entry " + std::to_string(i) + " (" + archive.TargetPath(i, std::string()) +
                                        ") could not be extracted");
      MarkFailed("압축 해제: entry " + std::to_string(i) + " (" + archive.TargetPath(i, std::string()) + ")");
      archive.Close();
      return;
    }
    // The extraction checked the bytes against the entry's CRC-32.
    ZipEntryInfo info;
    archive.GetEntryInfo(i, info);
    m_brought.Add(target, {info.uncompressedSize, info.crc32});
    m_progress.SetPos((i + 1) * 100 / count);
  }
  archive.Close();
  platform::RemoveFile(path);
  RunStep(kStepInstall);
}
