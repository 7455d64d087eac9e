#pragma once
// Streams one entry's data out of the archive, through fixed buffers.
#include <cstdint>
#include <vector>

#include "platform/fs.h"
#include "update/zip/zip_entry.h"

// Reads exactly count bytes; false on a read failure or when the file ends
// first (an archive shorter than its directory says).
bool ReadExactly(platform::File& file, unsigned char* buffer, std::uint32_t count);

// The pieces that entries stream through, kept from entry to entry of an
// archive: a 1 MiB buffer made and zero-filled per entry costs more than a
// small entry's whole extraction.
struct ZipBuffers {
  std::vector<unsigned char> input;
  std::vector<unsigned char> output;  // deflated entries only
};

// Reads entry.compressedSize bytes from the archive at dataOffset, stored or
// deflated (raw inflate), writes the uncompressed bytes to target and checks
// their count and CRC-32 against the entry. bufferSize bytes are read and
// written at a time, through buffers, which are made that size when they are not.
ZipExtractResult CopyEntryData(platform::File& archive, std::uint64_t dataOffset,
                               const ZipEntryInfo& entry, platform::File& target,
                               std::uint32_t bufferSize, ZipBuffers& buffers);
