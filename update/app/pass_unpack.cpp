#include "update/app/pass_unpack.h"

#include "platform/fs.h"
#include "platform/text.h"
#include "update/common/failure_cause.h"
#include "update/common/pass_outcome.h"
#include "update/common/trace.h"
#include "update/install/pass_files.h"
#include "update/zip/zip_archive.h"

namespace {
// Under Wine a read or write costs about the same whatever its size: large
// pieces, not the 64 KiB ones of the reader's default.
constexpr std::uint32_t kUnpackBuffer = 1 << 20;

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

// The entries into folder; false at the first that fails, or at a cancel.
bool ExtractAll(PassControl& pass, ZipArchive& archive, const std::string& path, const std::string& folder,
                PassFiles& brought) {
  const int count = archive.GetCount();
  for (int i = 0; i < count; ++i) {
    if (pass.Cancelled()) return false;
    // A name the reader refuses has no target: the extraction then fails for it.
    const std::string target = archive.TargetPath(i, folder);
    platform::ClearNotedFailure();
    if (Extract(archive, i, folder, target) != ZipExtractResult::Extracted) {
      const std::string entry = "entry " + std::to_string(i) + " (" + archive.TargetPath(i, std::string()) + ")";
      Trace("UnpackArchive: entry %d of \"%s\" failed\n", i, path.c_str());
      NoteOutcome("unpack " + path, WithNotedCause(entry + " could not be extracted"));
      pass.MarkFailed("압축 해제: " + WithNotedCause(entry));
      return false;
    }
    // The extraction checked the bytes against the entry's CRC-32.
    ZipEntryInfo info;
    archive.GetEntryInfo(i, info);
    brought.Add(target, {info.uncompressedSize, info.crc32}, info.folder);
    pass.Progress((i + 1) * 100 / count);
  }
  return true;
}
}  // namespace

bool UnpackArchive(PassControl& pass, const std::string& path, PassFiles& brought) {
  // A missing or broken archive (or a failed download) is left as it is, and
  // nothing is installed.
  if (path.empty()) {
    Trace("UnpackArchive: no archive, its download failed\n");
    pass.MarkFailed("다운로드: no archive");
    return false;
  }
  ZipArchive archive;
  if (!archive.Open(path)) {
    Trace("UnpackArchive: cannot open \"%s\"\n", path.c_str());
    NoteOutcome("unpack " + path, "not a ZIP archive that can be read");
    pass.MarkFailed("압축 해제: not a ZIP archive");
    return false;
  }
  const std::size_t slash = platform::FindLastBackslash(path);
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const bool extracted = ExtractAll(pass, archive, path, folder, brought);
  archive.Close();
  if (extracted) platform::RemoveFile(path);
  return extracted;
}
