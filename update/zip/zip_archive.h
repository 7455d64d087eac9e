#pragma once
// A read-only ZIP archive (PKWARE APPNOTE format: stored and deflated entries,
// data descriptors, Zip64 records; one volume, no encryption).
//
// Nothing throws; every operation answers with its result. Memory does not
// grow with the archive's data: entries stream through buffers of the given
// size, and only the central directory's headers are kept.
//
// Unpacking an archive into its own folder:
//   ZipArchive archive;
//   if (!archive.Open(path)) ...;                  // missing, unreadable, not a ZIP
//   for (int i = 0; i < archive.GetCount(); ++i) {
//     std::string target = archive.TargetPath(i, folder);
//     if (!target.empty()) ...;                    // clear an old copy of target first
//     if (archive.ExtractEntry(i, folder) != ZipExtractResult::Extracted) ...;  // stop
//   }
//   archive.Close();
#include <cstdint>
#include <string>

#include "platform/fs.h"
#include "update/zip/zip_data.h"
#include "update/zip/zip_directory.h"
#include "update/zip/zip_entry.h"

class ZipArchive {
 public:
  static constexpr std::uint32_t kDefaultBufferSize = 65535;
  // Longest target path (folder and entry name) the reader writes: what the
  // file calls take, so that a file whose installed path is as long as the
  // system allows also unpacks below the longer update folder.
  static constexpr std::size_t kMaxTargetPath = platform::kLongestPath;

  // Closed: GetCount is 0 and ExtractEntry answers CannotOpen.
  ZipArchive() = default;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens the archive read-only (other readers may share it) and reads its
  // central directory; an open archive is closed first. False when the file is
  // missing or unreadable, holds no valid central directory, or two entries
  // share bytes (one entry's data reaching into another's local header or
  // data: a few bytes that would unpack many times over); the archive is
  // closed then.
  bool Open(const std::string& path);
  bool IsOpen() const { return m_file.IsOpen(); }
  // The number of entries of the open archive; 0 when closed.
  int GetCount() const;
  // Fills info for the entry; false for an index out of range.
  bool GetEntryInfo(int index, ZipEntryInfo& info) const;

  // The path that ExtractEntry writes for the entry: the folder (a backslash
  // added when it has none at its end) and the entry's safe relative name
  // (SafeRelativeName). Empty when ExtractEntry would refuse the name: it
  // climbs out of the folder, names no file, the path is longer than
  // kMaxTargetPath or one of its names longer than kMaxNameBytes. The path of a directory entry has no trailing backslash.
  std::string TargetPath(int index, const std::string& folder) const;

  // Extracts the entry below folder (which must exist): makes the missing
  // folders of its path, writes a directory entry as a folder and a file entry
  // as a file (replacing a writable file of the same name), then gives the
  // file the entry's modification time and its MS-DOS attributes (read-only,
  // hidden, system, archive; read-only alone on POSIX). Reads and writes bufferSize bytes at a time.
  // Extracted on success; CannotOpen for what the entry cannot be opened for
  // (see ZipExtractResult); any other result is an error of the extraction.
  ZipExtractResult ExtractEntry(int index, const std::string& folder,
                                std::uint32_t bufferSize = kDefaultBufferSize);

  // Closes the archive file; harmless when closed.
  void Close();

 private:
  // The entry's data offset after checking its local header; false when the
  // header is missing or its data does not fit before the central directory.
  bool FindData(const ZipDirectoryEntry& entry, std::uint64_t& dataOffset);
  // True when no two entries' local headers and data overlap.
  bool EntriesApart();
  // Makes every missing folder of relative (segments separated by '\\') below prefix.
  bool MakeFolders(const std::string& prefix, const std::string& relative);

  platform::File m_file;
  std::uint64_t m_nFileSize = 0;
  ZipDirectory m_directory;
  std::string m_strMadeFolder;  // the last folder known to exist, to skip repeated checks
  ZipBuffers m_buffers;         // made on the first entry, kept until Close
};
