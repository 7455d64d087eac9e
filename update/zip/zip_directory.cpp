#include "update/zip/zip_directory.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/text.h"
#include "update/zip/zip_format.h"
#include "update/zip/zip_names.h"

namespace {

using namespace zipfmt;

// A window on the file: small reads of nearby records cost one system call
// per window, and no read leaves the file.
class FileWindow {
 public:
  // Large enough for the end record with the longest comment, and for one
  // name or extra field (at most 65535 bytes each).
  static constexpr std::uint32_t kSize = 128 * 1024;

  FileWindow(platform::File& file, std::uint64_t fileSize)
      : m_file(file), m_nFileSize(fileSize), m_abBuffer(new unsigned char[kSize]) {}

  // count bytes at offset, or nullptr when they are not all inside the file
  // or cannot be read.
  const unsigned char* Get(std::uint64_t offset, std::uint32_t count) {
    // Subtracting from the file size instead of adding to offset keeps a huge 64-bit offset from
    // wrapping round and passing. It also means that offset + count below cannot overflow.
    if (count > kSize || offset > m_nFileSize || count > m_nFileSize - offset) return nullptr;
    if (m_bFilled && offset >= m_nStart && offset + count <= m_nStart + m_nFilled) {
      return m_abBuffer.get() + (offset - m_nStart);
    }
    // Reads ahead up to a full window, cut at the end of the file: at offset 190000 of a
    // 200000-byte file, want is 10000.
    std::uint32_t want = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSize, m_nFileSize - offset));
    // The buffer is about to be overwritten, so the old window must stop counting as filled first;
    // otherwise a failed seek or read would leave later calls trusting mixed bytes.
    m_bFilled = false;
    if (!m_file.Seek(offset)) return nullptr;
    std::uint32_t done = 0;
    while (done < want) {
      // A read may deliver less than asked, so it repeats until the window is full or nothing more
      // comes.
      std::int64_t got = m_file.Read(m_abBuffer.get() + done, want - done);
      if (got <= 0) break;
      done += static_cast<std::uint32_t>(got);
    }
    // A short window is still good as long as it covers the bytes asked for; m_nFilled then
    // records its real length.
    if (done < count) return nullptr;
    m_bFilled = true;
    m_nStart = offset;
    m_nFilled = done;
    return m_abBuffer.get();
  }

 private:
  platform::File& m_file;
  std::uint64_t m_nFileSize;
  std::unique_ptr<unsigned char[]> m_abBuffer;  // not cleared: only read bytes are used
  bool m_bFilled = false;
  std::uint64_t m_nStart = 0;
  std::uint32_t m_nFilled = 0;
};

struct EndRecord {
  std::uint64_t entries = 0;
  std::uint64_t centralSize = 0;
  std::uint64_t centralOffset = 0;
  std::uint64_t position = 0;  // where the directory must end
};

// The last end record whose comment fits the file.
bool FindEndRecord(FileWindow& window, std::uint64_t fileSize, std::uint64_t& position) {
  // Also keeps tail - kEndSize below from going under zero.
  if (fileSize < kEndSize) return false;
  std::uint32_t tail = static_cast<std::uint32_t>(std::min<std::uint64_t>(fileSize, kEndSize + kMaxCommentSize));
  std::uint64_t tailStart = fileSize - tail;
  const unsigned char* bytes = window.Get(tailStart, tail);
  if (!bytes) return false;
  // Starts at the last place where a whole record fits and goes back to 0 inclusive; with tail 22
  // the only candidate is i = 0. The decrement inside the test lets the unsigned index stop there
  // without wrapping.
  for (std::uint32_t i = tail - kEndSize + 1; i-- > 0;) {
    if (Read32(bytes + i) != kEndSignature) continue;
    std::uint32_t commentLength = Read16(bytes + i + end::kCommentLength);
    // The signature can also turn up inside a comment, so the length has to fit too. With tail 100
    // and i 70, a comment of 8 bytes fits (70 + 22 + 8 = 100) and one of 9 does not, and the
    // search goes on backwards.
    if (i + kEndSize + commentLength <= tail) {
      position = tailStart + i;
      return true;
    }
  }
  return false;
}

// Replaces the marked values of the end record by those of the Zip64 end
// record, when the archive has one.
bool ReadZip64End(FileWindow& window, std::uint64_t endPosition, EndRecord& record) {
  if (endPosition < kZip64LocatorSize) return false;
  const unsigned char* locator = window.Get(endPosition - kZip64LocatorSize, kZip64LocatorSize);
  if (!locator || Read32(locator) != kZip64LocatorSignature) return false;
  if (Read32(locator + locator::kEndDisk) != 0 || Read32(locator + locator::kDiskCount) > 1) return false;
  // Taken out before the next Get, which may replace the bytes that locator points to.
  std::uint64_t offset = Read64(locator + locator::kEndOffset);
  if (offset > endPosition - kZip64LocatorSize) return false;
  const unsigned char* end64 = window.Get(offset, kZip64EndSize);
  if (!end64 || Read32(end64) != kZip64EndSignature) return false;
  if (Read32(end64 + end64::kThisDisk) != 0 || Read32(end64 + end64::kCentralDisk) != 0) return false;
  if (Read64(end64 + end64::kEntriesHere) != Read64(end64 + end64::kEntriesTotal)) return false;
  // The record changes only from here on, after every check has passed, so on false the caller
  // still has its 16 and 32-bit values.
  record.entries = Read64(end64 + end64::kEntriesTotal);
  record.centralSize = Read64(end64 + end64::kCentralSize);
  record.centralOffset = Read64(end64 + end64::kCentralOffset);
  // The directory comes before the Zip64 end record, so the limit moves down from the plain end
  // record to this one.
  record.position = offset;
  return true;
}

bool ReadEndRecord(FileWindow& window, std::uint64_t fileSize, EndRecord& record) {
  std::uint64_t position = 0;
  if (!FindEndRecord(window, fileSize, position)) return false;
  const unsigned char* end = window.Get(position, kEndSize);
  if (!end) return false;
  std::uint16_t thisDisk = Read16(end + end::kThisDisk);
  std::uint16_t centralDisk = Read16(end + end::kCentralDisk);
  std::uint16_t entriesHere = Read16(end + end::kEntriesHere);
  record.entries = Read16(end + end::kEntriesTotal);
  record.centralSize = Read32(end + end::kCentralSize);
  record.centralOffset = Read32(end + end::kCentralOffset);
  record.position = position;
  // One field at its mask is enough to look for the Zip64 records.
  bool marked = thisDisk == kMask16 || centralDisk == kMask16 || record.entries == kMask16 ||
                record.centralSize == kMask32 || record.centralOffset == kMask32;
  // Failure here is not final: a plain archive may really hold 65535 entries, so its own values
  // are then kept and judged below.
  if (marked && ReadZip64End(window, position, record)) return true;
  // An archive of several volumes (volume size 0 only: one file).
  if (thisDisk != 0 || centralDisk != 0 || entriesHere != record.entries) return false;
  return true;
}

// Takes the 64-bit values of the Zip64 extra field for the fields that the
// header marks, in the order the format gives them.
bool ApplyZip64Extra(const unsigned char* extra, std::uint32_t length, bool sizeMarked,
                     bool compressedMarked, bool offsetMarked, ZipDirectoryEntry& entry) {
  std::uint32_t at = 0;
  while (at + 4 <= length) {
    std::uint16_t id = Read16(extra + at);
    std::uint16_t blockLength = Read16(extra + at + 2);
    at += 4;
    if (blockLength > length - at) return false;
    if (id == kZip64ExtraId) {
      const unsigned char* field = extra + at;
      std::uint32_t left = blockLength;
      auto take = [&](std::uint64_t& value) {
        if (left < 8) return false;
        value = Read64(field);
        field += 8;
        left -= 8;
        return true;
      };
      // The block holds values only for marked fields, without gaps, so the order of these three
      // lines matters. If only the offset is marked, its value is the first 8 bytes; if both sizes
      // are marked too, it starts at byte 16.
      if (sizeMarked && !take(entry.info.uncompressedSize)) return false;
      if (compressedMarked && !take(entry.info.compressedSize)) return false;
      if (offsetMarked && !take(entry.localHeaderOffset)) return false;
      return true;
    }
    at += blockLength;
  }
  // A marked field without a Zip64 block has no usable value, and the caller gives up the whole
  // directory.
  return false;
}

// The central header at at (its signature checked) into entry, and the
// length of its record; false when it is not sound or runs past stop.
bool ReadCentralHeader(FileWindow& window, std::uint64_t at, std::uint64_t stop, ZipDirectoryEntry& entry,
                       std::uint64_t& recordLength) {
  const unsigned char* header = window.Get(at, kCentralHeaderSize);
  if (!header || Read32(header) != kCentralSignature) return false;
  ZipEntryInfo& info = entry.info;
  info.flags = Read16(header + central::kFlags);
  info.method = Read16(header + central::kMethod);
  info.dosTime = Read16(header + central::kTime);
  info.dosDate = Read16(header + central::kDate);
  info.crc32 = Read32(header + central::kCrc);
  info.compressedSize = Read32(header + central::kCompressedSize);
  info.uncompressedSize = Read32(header + central::kUncompressedSize);
  info.externalAttributes = Read32(header + central::kExternalAttributes);
  entry.localHeaderOffset = Read32(header + central::kLocalOffset);
  std::uint16_t diskStart = Read16(header + central::kDiskStart);
  std::uint32_t nameLength = Read16(header + central::kNameLength);
  std::uint32_t extraLength = Read16(header + central::kExtraLength);
  std::uint32_t commentLength = Read16(header + central::kCommentLength);
  recordLength = std::uint64_t{kCentralHeaderSize} + nameLength + extraLength + commentLength;
  if (recordLength > stop - at) return false;

  const unsigned char* name = window.Get(at + kCentralHeaderSize, nameLength);
  if (!name && nameLength > 0) return false;
  std::string stored(reinterpret_cast<const char*>(name), name ? nameLength : 0);

  bool sizeMarked = info.uncompressedSize == kMask32;
  bool compressedMarked = info.compressedSize == kMask32;
  bool offsetMarked = entry.localHeaderOffset == kMask32;
  if (sizeMarked || compressedMarked || offsetMarked) {
    const unsigned char* extra = window.Get(at + kCentralHeaderSize + nameLength, extraLength);
    if (!extra || !ApplyZip64Extra(extra, extraLength, sizeMarked, compressedMarked, offsetMarked, entry)) {
      return false;
    }
  } else if (diskStart != 0) {
    return false;
  }

  info.name = ZipNameToAnsi(stored, (info.flags & kFlagUtf8) != 0);
  info.encrypted = (info.flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0;
  info.readOnly = (info.externalAttributes & kDosReadOnly) != 0;
  info.folder = (!info.name.empty() && platform::FindLastBackslash(info.name) == info.name.size() - 1) ||
                (info.externalAttributes & kDosFolder) != 0;
  return true;
}

}  // namespace

bool ReadZipDirectory(platform::File& file, std::uint64_t fileSize, ZipDirectory& directory) {
  directory = ZipDirectory();
  FileWindow window(file, fileSize);
  EndRecord end;
  if (!ReadEndRecord(window, fileSize, end)) return false;
  if (end.centralOffset > end.position || end.centralSize > end.position - end.centralOffset) return false;
  // Every header takes at least its fixed part: this bounds the count.
  if (end.entries > end.centralSize / kCentralHeaderSize || end.entries > 0x7FFFFFFF) return false;

  std::uint64_t at = end.centralOffset;
  const std::uint64_t stop = end.centralOffset + end.centralSize;
  // Room for what one volume usually holds; a larger count has to be backed by
  // real headers before it takes memory.
  directory.entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(end.entries, 0xFFFF)));
  for (std::uint64_t i = 0; i < end.entries; ++i) {
    if (stop - at < kCentralHeaderSize) return false;
    ZipDirectoryEntry entry;
    std::uint64_t recordLength = 0;
    if (!ReadCentralHeader(window, at, stop, entry, recordLength)) return false;
    directory.entries.push_back(std::move(entry));
    at += recordLength;
  }
  directory.centralOffset = end.centralOffset;
  return true;
}
