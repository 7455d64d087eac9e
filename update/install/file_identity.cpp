/*
 * Reads a file piece by piece and folds the pieces, in order, into a running CRC-32 and byte
 * count, so memory use does not grow with the file.
 */
#include "update/install/file_identity.h"

#include <vector>
#include <zlib.h>

#include "platform/fs.h"

bool ReadFilePieces(const std::string& path, const std::function<void(const char*, std::size_t)>& take) {
  platform::File file = platform::File::OpenRead(path, platform::File::Share::All);
  if (!file.IsOpen()) return false;
  // Large pieces: under Wine each read costs about as much whatever its size.
  std::vector<char> buffer(1 << 20);
  std::int64_t n;
  while ((n = file.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()))) > 0) {
    take(buffer.data(), static_cast<std::size_t>(n));
  }
  // Only a read of zero counts as the end; on failure, take may already have seen part of the
  // file.
  return n == 0;
}

bool ReadFileIdentity(const std::string& path, FileIdentity& identity) {
  // Collected apart, so the caller's identity changes only after a whole read.
  FileIdentity read;
  uLong crc = crc32(0L, Z_NULL, 0);
  const bool whole = ReadFilePieces(path, [&](const char* data, std::size_t size) {
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
    read.size += size;
  });
  if (!whole) return false;
  read.crc = static_cast<std::uint32_t>(crc);
  identity = read;
  return true;
}
