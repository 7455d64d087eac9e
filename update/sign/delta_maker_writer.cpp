/*
 * Encodes COPY and LITERAL commands as patch bytes and buffers them on their way to the file. A
 * COPY is held back so that one continuing it can be merged in; a LITERAL or End puts it out
 * first, which keeps the commands in order. A failed write is remembered, so End reports it too.
 * End comes last, as it writes out whatever is still held.
 */
#include "update/sign/delta_maker_writer.h"

namespace {

constexpr unsigned char kMagic[4] = {0x72, 0x73, 0x02, 0x36};
constexpr unsigned char kEnd = 0x00;
constexpr std::size_t kLastShortLiteral = 0x40;
constexpr unsigned char kFirstLiteralN = 0x41;
constexpr unsigned char kFirstCopy = 0x45;
constexpr std::size_t kBufferLimit = 1 << 16;

// 0, 1, 2 or 3 for a number that fits 1, 2, 4 or 8 bytes.
unsigned WidthIndex(std::uint64_t value) {
  if (value <= 0xFF) return 0;
  if (value <= 0xFFFF) return 1;
  if (value <= 0xFFFFFFFFull) return 2;
  return 3;
}

}  // namespace

DeltaCommandWriter::DeltaCommandWriter(platform::File& out) : out_(out) {
  buffer_.reserve(kBufferLimit * 2);
  Put(kMagic, sizeof kMagic);
}

void DeltaCommandWriter::Put(const unsigned char* data, std::size_t size) {
  buffer_.insert(buffer_.end(), data, data + size);
}

void DeltaCommandWriter::PutNumber(std::uint64_t value, unsigned width) {
  // Most significant byte first: 300 in two bytes goes out as 01 2C.
  for (unsigned i = width; i-- > 0;) buffer_.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

bool DeltaCommandWriter::Drain() {
  if (!failed_ && !buffer_.empty() && !out_.Write(buffer_.data(), static_cast<std::uint32_t>(buffer_.size()))) {
    failed_ = true;
  }
  buffer_.clear();
  return !failed_;
}

bool DeltaCommandWriter::Literal(const unsigned char* data, std::size_t size) {
  if (size == 0) return !failed_;
  if (!FlushCopy()) return false;
  if (size <= kLastShortLiteral) {
    buffer_.push_back(static_cast<unsigned char>(size));
  } else {
    const unsigned index = WidthIndex(size);
    buffer_.push_back(static_cast<unsigned char>(kFirstLiteralN + index));
    PutNumber(size, 1u << index);
  }
  // A literal over the limit bypasses the buffer, so what is buffered, its own command byte and
  // length included, must reach the file first.
  if (buffer_.size() + size > kBufferLimit && !Drain()) return false;
  if (size > kBufferLimit) {
    if (!out_.Write(data, static_cast<std::uint32_t>(size))) failed_ = true;
    return !failed_;
  }
  Put(data, size);
  return !failed_;
}

bool DeltaCommandWriter::Copy(std::uint64_t offset, std::uint64_t length) {
  if (length == 0) return !failed_;
  // COPY 0, 1024 followed by COPY 1024, 1024 becomes one COPY of 2048 bytes from 0.
  if (copyLength_ > 0 && copyOffset_ + copyLength_ == offset) {
    copyLength_ += length;
    return !failed_;
  }
  if (!FlushCopy()) return false;
  copyOffset_ = offset;
  copyLength_ = length;
  return true;
}

bool DeltaCommandWriter::FlushCopy() {
  if (copyLength_ > 0) {
    const unsigned offsetIndex = WidthIndex(copyOffset_), lengthIndex = WidthIndex(copyLength_);
    // Offset 70000 (index 2) and length 2048 (index 1) give 0x45 + 8 + 1 = 0x4E, followed by four
    // bytes of offset and two of length.
    buffer_.push_back(static_cast<unsigned char>(kFirstCopy + offsetIndex * 4 + lengthIndex));
    PutNumber(copyOffset_, 1u << offsetIndex);
    PutNumber(copyLength_, 1u << lengthIndex);
    copyLength_ = 0;
  }
  return buffer_.size() < kBufferLimit || Drain();
}

bool DeltaCommandWriter::End() {
  if (!FlushCopy()) return false;
  buffer_.push_back(kEnd);
  return Drain();
}
