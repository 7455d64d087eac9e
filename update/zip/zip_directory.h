#pragma once
// Reading the central directory of a ZIP archive.
#include <cstdint>
#include <vector>

#include "platform/fs.h"
#include "update/zip/zip_entry.h"

struct ZipDirectoryEntry {
  ZipEntryInfo info;
  std::uint64_t localHeaderOffset = 0;
};

struct ZipDirectory {
  std::vector<ZipDirectoryEntry> entries;
  // Where the central directory starts: every entry's data ends before it.
  std::uint64_t centralOffset = 0;
};

// Finds the end of central directory record (or its Zip64 form) and reads
// every central directory header. False when the archive holds no valid
// central directory: no end record, a split archive, or a directory that
// does not fit the file or whose records are broken. Every offset and length
// is checked against the file's size, and at most the end record's entry
// count is read, so a hostile file can neither make the reader read outside
// it nor loop.
bool ReadZipDirectory(platform::File& file, std::uint64_t fileSize, ZipDirectory& directory);
