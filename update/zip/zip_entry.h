#pragma once
// What the ZIP reader tells about one entry, and how extracting it ended.
#include <cstdint>
#include <string>

struct ZipEntryInfo {
  std::string name;  // ANSI code page, '\\' separators (see ZipNameToAnsi)
  std::uint32_t externalAttributes = 0;  // low byte: the MS-DOS attributes
  std::uint16_t dosDate = 0;             // modification time, local, MS-DOS form
  std::uint16_t dosTime = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint32_t crc32 = 0;
  std::uint16_t method = 0;  // 0 stored, 8 deflated; others are not extracted
  std::uint16_t flags = 0;   // general purpose bits
  bool folder = false;       // a directory entry
  bool readOnly = false;     // MS-DOS read-only attribute
  bool encrypted = false;
};

// How ExtractEntry ended. Everything but Extracted leaves no file of the entry
// behind (a partly written file is removed).
enum class ZipExtractResult {
  Extracted,
  // The entry cannot be opened for reading: no open archive, an index out of
  // range, no valid local header, or a name that the reader refuses to write
  // (it climbs out of the target folder with "..", names no file, makes a
  // target path longer than the file calls take, or holds a name of more
  // than 255 bytes).
  CannotOpen,
  // The library errors: the entry could be opened, but not extracted.
  UnsupportedMethod,  // neither stored nor deflated
  Encrypted,          // needs a password
  BadData,            // the compressed data is broken or disagrees with its sizes
  CrcMismatch,        // the data came out, but its CRC-32 is not the recorded one
  ReadFailed,         // the archive could not be read (e.g. truncated)
  WriteFailed,        // a folder or the file could not be made or written (disk full, file in use)
};
