#include "update/install/file_identity.h"

#include <vector>
#include <zlib.h>

#include "platform/fs.h"

bool ReadFileIdentity(const std::string& path, FileIdentity& identity) {
  platform::File file = platform::File::OpenRead(path, platform::File::Share::All);
  if (!file.IsOpen()) return false;
  // Large pieces: under Wine each read costs about as much whatever its size.
  std::vector<char> buffer(1 << 20);
  FileIdentity read;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::int64_t n;
  while ((n = file.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()))) > 0) {
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
    read.size += static_cast<std::uint64_t>(n);
  }
  if (n < 0) return false;
  read.crc = static_cast<std::uint32_t>(crc);
  identity = read;
  return true;
}
