/*
 * Copies one entry's data from the archive to an open target file and checks it on the way.
 * CopyEntryData seeks to the data, sizes the shared buffers and picks CopyStored or Inflate by the
 * entry's method; both write as they go and update a running CRC, which is compared at the end.
 * The target may therefore already hold data when a result other than Extracted comes back, and
 * removing it is up to the caller.
 */
#include "update/zip/zip_data.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "update/zip/zip_format.h"

// Read may deliver less than asked, so it is repeated until count is reached. An early end of the
// file counts as failure, just like an error.
bool ReadExactly(platform::File& file, unsigned char* buffer, std::uint32_t count) {
  std::uint32_t done = 0;
  while (done < count) {
    std::int64_t got = file.Read(buffer + done, count - done);
    if (got <= 0) return false;
    done += static_cast<std::uint32_t>(got);
  }
  return true;
}

namespace {

ZipExtractResult CopyStored(platform::File& archive, const ZipEntryInfo& entry,
                            platform::File& target, std::vector<unsigned char>& buffer,
                            uLong& crc) {
  // Stored data is not compressed, so differing sizes mean a broken entry.
  if (entry.compressedSize != entry.uncompressedSize) return ZipExtractResult::BadData;
  std::uint64_t left = entry.compressedSize;
  while (left > 0) {
    // The buffer must not be empty, or chunk would be 0 and the loop would never end;
    // CopyEntryData sees to that.
    std::uint32_t chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (!ReadExactly(archive, buffer.data(), chunk)) return ZipExtractResult::ReadFailed;
    crc = crc32(crc, buffer.data(), chunk);
    if (!target.Write(buffer.data(), chunk)) return ZipExtractResult::WriteFailed;
    left -= chunk;
  }
  return ZipExtractResult::Extracted;
}

// Owns a raw inflate stream.
class Inflater {
 public:
  // Negative window bits make zlib expect raw deflate data, without its own header and checksum.
  Inflater() { m_bReady = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (m_bReady) inflateEnd(&m_stream);
  }
  // A copy would share zlib's internal state, and both destructors would free it.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool Ready() const { return m_bReady; }
  z_stream& Stream() { return m_stream; }

 private:
  z_stream m_stream{};
  bool m_bReady = false;
};

ZipExtractResult Inflate(platform::File& archive, const ZipEntryInfo& entry,
                         platform::File& target, std::vector<unsigned char>& input,
                         std::vector<unsigned char>& output, uLong& crc) {
  Inflater inflater;
  if (!inflater.Ready()) return ZipExtractResult::BadData;
  z_stream& stream = inflater.Stream();
  std::uint64_t inputLeft = entry.compressedSize;
  std::uint64_t produced = 0;
  for (;;) {
    // New input is read only once zlib has used up the old, because the read overwrites the buffer
    // that next_in points into.
    if (stream.avail_in == 0 && inputLeft > 0) {
      std::uint32_t chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(inputLeft, input.size()));
      if (!ReadExactly(archive, input.data(), chunk)) return ZipExtractResult::ReadFailed;
      inputLeft -= chunk;
      stream.next_in = input.data();
      stream.avail_in = chunk;
    }
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    int status = inflate(&stream, Z_NO_FLUSH);
    std::uint32_t got = static_cast<std::uint32_t>(output.size() - stream.avail_out);
    // Z_BUF_ERROR without output only says that zlib needs more input, for instance after the last
    // pass filled the output exactly; the check at the loop's end decides whether more can come.
    if (status != Z_OK && status != Z_STREAM_END && !(status == Z_BUF_ERROR && got == 0)) {
      return ZipExtractResult::BadData;
    }
    produced += got;
    // Tested before the write, so the target never grows beyond the declared size, however much
    // the stream would unpack to.
    if (produced > entry.uncompressedSize) return ZipExtractResult::BadData;
    if (got > 0) {
      crc = crc32(crc, output.data(), got);
      if (!target.Write(output.data(), got)) return ZipExtractResult::WriteFailed;
    }
    if (status == Z_STREAM_END) break;
    // No progress although input is left, or every input byte used before the
    // stream's end: broken data, never a loop.
    if (got == 0 && (stream.avail_in > 0 || inputLeft == 0)) return ZipExtractResult::BadData;
  }
  // A stream that ends early, with fewer bytes than declared, is broken as well.
  return produced == entry.uncompressedSize ? ZipExtractResult::Extracted : ZipExtractResult::BadData;
}

}  // namespace

ZipExtractResult CopyEntryData(platform::File& archive, std::uint64_t dataOffset,
                               const ZipEntryInfo& entry, platform::File& target,
                               std::uint32_t bufferSize, ZipBuffers& buffers) {
  constexpr std::uint32_t kLargestBuffer = 1u << 20;
  // Zero would leave the buffers empty and the copy loops without progress; the upper bound limits
  // each buffer to 1 MiB, whatever the caller asks for.
  if (bufferSize == 0) bufferSize = 65535;
  if (bufferSize > kLargestBuffer) bufferSize = kLargestBuffer;
  if (!archive.Seek(dataOffset)) return ZipExtractResult::ReadFailed;
  std::vector<unsigned char>& input = buffers.input;
  // The buffers belong to the caller and keep their memory between entries, so a resize to the
  // same size allocates nothing.
  input.resize(bufferSize);
  uLong crc = crc32(0L, Z_NULL, 0);
  ZipExtractResult result;
  if (entry.method == zipfmt::kMethodStored) {
    result = CopyStored(archive, entry, target, input, crc);
  } else if (entry.method == zipfmt::kMethodDeflated) {
    std::vector<unsigned char>& output = buffers.output;
    // Stored entries do without this second buffer, as they are written straight from the input.
    output.resize(bufferSize);
    result = Inflate(archive, entry, target, input, output, crc);
  } else {
    return ZipExtractResult::UnsupportedMethod;
  }
  if (result != ZipExtractResult::Extracted) return result;
  // The CRC covers the unpacked bytes and is complete only after the last write, so on a mismatch
  // the whole file is already in target.
  return crc == entry.crc32 ? ZipExtractResult::Extracted : ZipExtractResult::CrcMismatch;
}
