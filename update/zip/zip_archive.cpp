/*
 * Opens a ZIP archive, refuses one whose entries overlap, and unpacks entries one at a time below
 * a given folder. Open reads the central directory, on which the other methods work by index.
 * TargetPath and ExtractEntry both build the output path through MakeTarget, so they agree on
 * where an entry goes. ExtractEntry then locates the data with FindData, makes the parent folders
 * and leaves the copying to CopyEntryData. The open file's position is shared, so each reader
 * seeks before it reads.
 */
#include "update/zip/zip_archive.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "update/zip/zip_data.h"
#include "update/zip/zip_format.h"
#include "update/zip/zip_names.h"
#include "update/zip/zip_time.h"

namespace {

// The prefix stays apart from the relative name because MakeFolders creates folders only below it.
struct Target {
  std::string prefix;    // the folder with its trailing backslash
  std::string relative;  // the entry's safe relative name
  std::string path;      // prefix + relative
};

// False when the entry's name is refused: it climbs out, or the path or one of
// its names is too long.
bool MakeTarget(const ZipEntryInfo& info, const std::string& folder, Target& target) {
  if (!SafeRelativeName(info.name, target.relative)) return false;
  target.prefix = folder;
  // An empty folder gets no backslash, which would turn the relative path into one from the
  // drive's root.
  if (!folder.empty() && platform::FindLastBackslash(folder) != folder.size() - 1) target.prefix += '\\';
  target.path = target.prefix + target.relative;
  return target.path.size() <= ZipArchive::kMaxTargetPath && NamesFit(target.relative);
}

}  // namespace

bool ZipArchive::Open(const std::string& path) {
  Close();
  m_file = platform::File::OpenRead(path, platform::File::Share::ReadersOnly);
  if (!m_file.IsOpen()) return false;
  std::int64_t size = m_file.Size();
  if (size < 0 || !ReadZipDirectory(m_file, static_cast<std::uint64_t>(size), m_directory)) {
    Close();
    return false;
  }
  m_nFileSize = static_cast<std::uint64_t>(size);
  // Needs the directory and the open file, since it reads the local header of each entry.
  if (!EntriesApart()) {
    Close();
    return false;
  }
  return true;
}

bool ZipArchive::EntriesApart() {
  // Each entry's local header and data, as [start, end). An entry whose header
  // cannot be found is refused when it is extracted.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  spans.reserve(m_directory.entries.size());
  for (const ZipDirectoryEntry& entry : m_directory.entries) {
    std::uint64_t data = 0;
    // FindData has checked that the data ends at or before the central directory, so this sum
    // cannot overflow.
    if (FindData(entry, data)) spans.emplace_back(entry.localHeaderOffset, data + entry.info.compressedSize);
  }
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) {
    // After sorting by start, comparing neighbours is enough: if any two spans overlap, some
    // adjacent pair does. [0, 100) and [60, 160) are refused, while [0, 100) and [100, 160) may
    // touch.
    if (spans[i].first < spans[i - 1].second) return false;
  }
  return true;
}

void ZipArchive::Close() {
  m_file.Close();
  m_nFileSize = 0;
  m_directory = ZipDirectory();
  // Forgotten because the folder may be deleted before the next archive is opened.
  m_strMadeFolder.clear();
  m_buffers = ZipBuffers();
}

int ZipArchive::GetCount() const { return static_cast<int>(m_directory.entries.size()); }

bool ZipArchive::GetEntryInfo(int index, ZipEntryInfo& info) const {
  if (index < 0 || index >= GetCount()) return false;
  info = m_directory.entries[static_cast<std::size_t>(index)].info;
  return true;
}

std::string ZipArchive::TargetPath(int index, const std::string& folder) const {
  if (index < 0 || index >= GetCount()) return std::string();
  const ZipEntryInfo& info = m_directory.entries[static_cast<std::size_t>(index)].info;
  Target target;
  if (!MakeTarget(info, folder, target)) return std::string();
  // An empty relative name is valid only for a folder entry, where it means the target folder
  // itself.
  if (target.relative.empty() && !info.folder) return std::string();
  return target.path;
}

bool ZipArchive::FindData(const ZipDirectoryEntry& entry, std::uint64_t& dataOffset) {
  using namespace zipfmt;
  std::uint64_t limit = m_directory.centralOffset;
  // The first test keeps the subtraction from wrapping below zero in unsigned arithmetic.
  if (entry.localHeaderOffset > limit || limit - entry.localHeaderOffset < kLocalHeaderSize) return false;
  unsigned char header[kLocalHeaderSize];
  if (!m_file.Seek(entry.localHeaderOffset) || !ReadExactly(m_file, header, kLocalHeaderSize)) return false;
  if (Read32(header) != kLocalSignature) return false;
  // The lengths come from the local header, whose extra field may differ from the central
  // directory's. With the 30-byte header at 1000, a name of 8 and an extra field of 20, the data
  // starts at 1058.
  std::uint64_t start = entry.localHeaderOffset + kLocalHeaderSize + Read16(header + local::kNameLength) +
                        Read16(header + local::kExtraLength);
  if (start > limit || entry.info.compressedSize > limit - start) return false;
  dataOffset = start;
  return true;
}

bool ZipArchive::MakeFolders(const std::string& prefix, const std::string& relative) {
  std::string folder = prefix + relative;
  // Only the latest folder is remembered, which helps when entries of one folder follow each
  // other.
  if (folder == m_strMadeFolder) return true;
  // Each segment in turn, walking characters so that a trail byte never ends one.
  for (std::size_t i = 0; i <= relative.size(); ++i) {
    // The pass with i equal to the size handles the last segment, which has no backslash after it:
    // "a\b" makes "a" and then "a\b".
    if (i < relative.size()) {
      unsigned char c = static_cast<unsigned char>(relative[i]);
      // In a double-byte code page the second byte of a character can have the value of a
      // backslash, so the pair is skipped together.
      if (platform::IsLeadByte(c) && i + 1 < relative.size()) {
        ++i;
        continue;
      }
      if (c != '\\') continue;
    }
    std::string path = prefix + relative.substr(0, i);
    platform::PathInfo existing = platform::QueryPath(path);
    if (existing.folder) continue;
    // Something that is not a folder already has this name.
    if (existing.exists) return false;
    // The second query accepts a folder that appeared between the first one and the failed call.
    if (!platform::MakeFolder(path) && !platform::QueryPath(path).folder) return false;
  }
  m_strMadeFolder = folder;
  return true;
}

ZipExtractResult ZipArchive::ExtractEntry(int index, const std::string& folder, std::uint32_t bufferSize) {
  if (!IsOpen() || index < 0 || index >= GetCount()) return ZipExtractResult::CannotOpen;
  const ZipDirectoryEntry& entry = m_directory.entries[static_cast<std::size_t>(index)];
  const ZipEntryInfo& info = entry.info;
  Target target;
  if (!MakeTarget(info, folder, target)) return ZipExtractResult::CannotOpen;

  if (info.folder) {
    if (target.relative.empty()) return ZipExtractResult::Extracted;  // the folder itself
    return MakeFolders(target.prefix, target.relative) ? ZipExtractResult::Extracted
                                                       : ZipExtractResult::WriteFailed;
  }
  if (target.relative.empty()) return ZipExtractResult::CannotOpen;
  std::uint64_t dataOffset = 0;
  if (!FindData(entry, dataOffset)) return ZipExtractResult::CannotOpen;
  // Encryption and method are checked before any folder or file is made, so an entry refused for
  // them leaves nothing behind.
  if (info.encrypted) return ZipExtractResult::Encrypted;
  if (info.method != zipfmt::kMethodStored && info.method != zipfmt::kMethodDeflated) {
    return ZipExtractResult::UnsupportedMethod;
  }

  std::size_t lastBackslash = platform::FindLastBackslash(target.relative);
  if (lastBackslash != std::string::npos &&
      !MakeFolders(target.prefix, target.relative.substr(0, lastBackslash))) {
    return ZipExtractResult::WriteFailed;
  }
  platform::File out = platform::File::CreateWrite(target.path, platform::File::Share::None);
  if (!out.IsOpen()) return ZipExtractResult::WriteFailed;
  ZipExtractResult result = CopyEntryData(m_file, dataOffset, info, out, bufferSize, m_buffers);
  if (result != ZipExtractResult::Extracted) {
    // Closed first, since Windows does not delete a file that is still held open without sharing;
    // a partial file must not stay behind as if it were whole.
    out.Close();
    platform::RemoveFile(target.path);
    return result;
  }
  std::int64_t modified = 0;
  // Set through the open file after the last write, which would otherwise change the time again. A
  // date that does not convert leaves the file's own time.
  if (DosTimeToUnix(info.dosDate, info.dosTime, modified)) out.SetModificationTime(modified);
  out.Close();
  // A new file is already plain (the archive bit aside): only a mark of its
  // own costs the call, which under Wine opens the file once more.
  const std::uint32_t dos = info.externalAttributes & 0xFF;
  if ((dos & (zipfmt::kDosReadOnly | zipfmt::kDosHidden | zipfmt::kDosSystem)) != 0) {
    platform::SetDosAttributes(target.path, dos);
  }
  return ZipExtractResult::Extracted;
}
