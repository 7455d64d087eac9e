#pragma once
// Record layouts of the ZIP format (PKWARE APPNOTE): the end of central
// directory record (with its Zip64 form), central directory headers and local
// file headers. Every multi-byte field is little-endian; records are read from
// byte buffers, never by casting to structs, so alignment and padding cannot bite.
#include <cstdint>

namespace zipfmt {

inline std::uint16_t Read16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t Read64(const unsigned char* p) {
  return static_cast<std::uint64_t>(Read32(p)) | (static_cast<std::uint64_t>(Read32(p + 4)) << 32);
}

// End of central directory record; a comment of up to 65535 bytes follows it.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEndSize = 22;
constexpr std::uint32_t kMaxCommentSize = 0xFFFF;
namespace end {
constexpr int kThisDisk = 4, kCentralDisk = 6, kEntriesHere = 8, kEntriesTotal = 10,
              kCentralSize = 12, kCentralOffset = 16, kCommentLength = 20;
}

// Zip64 end of central directory locator, just before the end record.
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64LocatorSize = 20;
namespace locator {
constexpr int kEndDisk = 4, kEndOffset = 8, kDiskCount = 16;
}

// Zip64 end of central directory record (fixed part).
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64EndSize = 56;
namespace end64 {
constexpr int kThisDisk = 16, kCentralDisk = 20, kEntriesHere = 24, kEntriesTotal = 32,
              kCentralSize = 40, kCentralOffset = 48;
}

// Central directory file header; name, extra field and comment follow it.
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kCentralHeaderSize = 46;
namespace central {
constexpr int kMadeBy = 4, kFlags = 8, kMethod = 10, kTime = 12, kDate = 14, kCrc = 16,
              kCompressedSize = 20, kUncompressedSize = 24, kNameLength = 28, kExtraLength = 30,
              kCommentLength = 32, kDiskStart = 34, kExternalAttributes = 38, kLocalOffset = 42;
}

// Local file header; name and extra field follow it, then the entry's data.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kLocalHeaderSize = 30;
namespace local {
constexpr int kFlags = 6, kMethod = 8, kNameLength = 26, kExtraLength = 28;
}

// Extra field block with the 64-bit sizes and offset of an entry.
constexpr std::uint16_t kZip64ExtraId = 0x0001;

// Marks of a value that lives in the Zip64 records instead.
constexpr std::uint16_t kMask16 = 0xFFFF;
constexpr std::uint32_t kMask32 = 0xFFFFFFFF;

// General purpose bit flags.
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;  // sizes and CRC after the data
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kFlagUtf8 = 0x0800;             // name and comment in UTF-8

// Compression methods this reader extracts.
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;

// MS-DOS attribute bits in the low byte of the external attributes.
constexpr std::uint32_t kDosReadOnly = 0x01;
constexpr std::uint32_t kDosHidden = 0x02;
constexpr std::uint32_t kDosSystem = 0x04;
constexpr std::uint32_t kDosFolder = 0x10;

}  // namespace zipfmt
