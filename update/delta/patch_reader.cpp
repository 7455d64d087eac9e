#include "update/delta/patch_reader.h"

#include <algorithm>

namespace delta {
namespace {

constexpr unsigned char kMagic[4] = {0x72, 0x73, 0x02, 0x36};
constexpr unsigned char kEnd = 0x00;
constexpr unsigned char kLastShortLiteral = 0x40;
constexpr unsigned char kFirstLiteralN = 0x41;
constexpr unsigned char kFirstCopy = 0x45;
constexpr unsigned char kLastCopy = 0x54;
// One base read at a time: the only buffer that grows with nothing but itself.
constexpr std::size_t kCopyPiece = 64 * 1024;

std::uint64_t BigEndian(const unsigned char* bytes, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[i];
  return value;
}

std::string Hex(unsigned char c) {
  static const char kDigits[] = "0123456789abcdef";
  return std::string("0x") + kDigits[c >> 4] + kDigits[c & 15];
}

}  // namespace

PatchReader::PatchReader(PatchBase& base, PatchSink& sink, std::uint64_t resultLimit)
    : base_(base), sink_(sink), limit_(resultLimit), headerNeed_(sizeof kMagic) {}

bool PatchReader::Refuse(const std::string& why) {
  if (state_ != State::Refused) {
    error_ = why + " (at patch byte " + std::to_string(commandAt_) + ")";
    state_ = State::Refused;
  }
  return false;
}

bool PatchReader::Take(const char* data, std::size_t size) {
  while (size > 0 && state_ != State::Refused) {
    const State at = state_;
    std::size_t used = 1;
    if (at == State::Magic || at == State::Arguments) {
      used = std::min(size, headerNeed_ - headerHave_);
      std::copy(data, data + used, header_ + headerHave_);
      headerHave_ += used;
    } else if (at == State::Literal) {
      used = TakeLiteral(data, size);
    } else if (at == State::Done) {
      commandAt_ = patchOffset_;
      return Refuse("bytes after the END command");
    }
    if (at == State::Command) commandAt_ = patchOffset_;
    patchOffset_ += used;
    if (at == State::Command) {
      StartCommand(static_cast<unsigned char>(data[0]));
    } else if (at == State::Magic && headerHave_ == headerNeed_) {
      if (!std::equal(header_, header_ + sizeof kMagic, kMagic)) return Refuse("not a delta: wrong magic");
      state_ = State::Command;
    } else if (at == State::Arguments && headerHave_ == headerNeed_) {
      RunCommand();
    }
    data += used;
    size -= used;
  }
  return state_ != State::Refused;
}

bool PatchReader::Finish() {
  if (state_ == State::Magic || state_ == State::Command) commandAt_ = patchOffset_;
  switch (state_) {
    case State::Done: return true;
    case State::Refused: return false;
    case State::Magic: return Refuse("the patch ends inside its magic");
    case State::Command: return Refuse("the patch ends without the END command");
    default: return Refuse("the patch ends inside a command");
  }
}

bool PatchReader::StartCommand(unsigned char command) {
  command_ = command;
  headerHave_ = 0;
  if (command == kEnd) {
    state_ = State::Done;
    return true;
  }
  if (command <= kLastShortLiteral) {
    headerNeed_ = 0;
    return RunCommand();
  }
  if (command < kFirstCopy) {
    headerNeed_ = std::size_t{1} << (command - kFirstLiteralN);
  } else if (command <= kLastCopy) {
    const unsigned index = command - kFirstCopy;
    headerNeed_ = (std::size_t{1} << (index / 4)) + (std::size_t{1} << (index % 4));
  } else {
    return Refuse("unknown command " + Hex(command));
  }
  state_ = State::Arguments;
  return true;
}

bool PatchReader::RunCommand() {
  if (command_ < kFirstCopy) {
    const std::uint64_t length =
        command_ <= kLastShortLiteral ? command_ : BigEndian(header_, headerNeed_);
    if (length > limit_ - written_) return Refuse("LITERAL makes the result larger than its limit");
    literalLeft_ = length;
    state_ = length > 0 ? State::Literal : State::Command;
    return true;
  }
  const unsigned index = command_ - kFirstCopy;
  const std::size_t offsetWidth = std::size_t{1} << (index / 4);
  const std::uint64_t offset = BigEndian(header_, offsetWidth);
  const std::uint64_t length = BigEndian(header_ + offsetWidth, headerNeed_ - offsetWidth);
  state_ = State::Command;
  return Copy(offset, length);
}

std::size_t PatchReader::TakeLiteral(const char* data, std::size_t size) {
  const std::size_t used = static_cast<std::size_t>(std::min<std::uint64_t>(size, literalLeft_));
  if (!Emit(data, used)) return used;
  literalLeft_ -= used;
  if (literalLeft_ == 0) state_ = State::Command;
  return used;
}

bool PatchReader::Copy(std::uint64_t offset, std::uint64_t length) {
  const std::uint64_t baseSize = base_.Size();
  if (offset > baseSize || length > baseSize - offset) return Refuse("COPY reaches beyond the base");
  if (length > limit_ - written_) return Refuse("COPY makes the result larger than its limit");
  if (copyBuffer_.empty() && length > 0) copyBuffer_.resize(kCopyPiece);
  while (length > 0) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, kCopyPiece));
    if (!base_.ReadAt(offset, copyBuffer_.data(), piece)) return Refuse("the base cannot be read");
    if (!Emit(copyBuffer_.data(), piece)) return false;
    offset += piece;
    length -= piece;
  }
  return true;
}

bool PatchReader::Emit(const char* data, std::size_t size) {
  if (size == 0) return true;
  if (!sink_.Write(data, size)) return Refuse("the result cannot be written");
  written_ += size;
  return true;
}

}  // namespace delta
