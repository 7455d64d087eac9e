#include "update/sign/delta_maker_encoder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kReadPiece = 1 << 20;
// A long run of new bytes leaves in pieces: the literal buffer stays bounded.
constexpr std::size_t kLiteralPiece = 1 << 20;

}  // namespace

DeltaEncoder::DeltaEncoder(platform::File& base, std::uint64_t baseSize, platform::File& next,
                           DeltaCommandWriter& out)
    : base_(base),
      baseSize_(baseSize),
      next_(next),
      out_(out),
      block_(BlockIndex::BlockSizeFor(baseSize)),
      sum_(block_),
      window_(std::max(kReadPiece, block_) * 2),
      baseBytes_(block_) {}

bool DeltaEncoder::Fail(const char* why) {
  error_ = why;
  return false;
}

// Keeps at least one byte more than a block ahead of pos_, unless the file ends.
bool DeltaEncoder::Fill() {
  if (ended_ || Available() > block_) return true;
  std::memmove(window_.data(), window_.data() + pos_, Available());
  filled_ -= pos_;
  pos_ = 0;
  while (!ended_ && filled_ < window_.size()) {
    const std::uint32_t ask = static_cast<std::uint32_t>(std::min(window_.size() - filled_, kReadPiece));
    const std::int64_t got = next_.Read(window_.data() + filled_, ask);
    if (got < 0) return Fail("the new file cannot be read");
    if (got == 0) ended_ = true;
    hash_.Add(window_.data() + filled_, static_cast<std::size_t>(got));
    filled_ += static_cast<std::size_t>(got);
  }
  return true;
}

bool DeltaEncoder::ReadBase(std::uint64_t offset, std::size_t size) {
  if (!base_.Seek(offset)) return Fail("the base cannot be read");
  for (std::size_t have = 0; have < size;) {
    const std::int64_t got = base_.Read(baseBytes_.data() + have, static_cast<std::uint32_t>(size - have));
    if (got <= 0) return Fail("the base cannot be read");
    have += static_cast<std::size_t>(got);
  }
  return true;
}

// How many bytes of the window from pos_ equal the base from baseOffset, up
// to size (at most one block); baseBytes_ holds the base's bytes after it.
std::size_t DeltaEncoder::CommonPrefix(std::uint64_t baseOffset, std::size_t size) {
  size = static_cast<std::size_t>(std::min<std::uint64_t>({size, Available(), baseSize_ - baseOffset}));
  if (size == 0 || !ReadBase(baseOffset, size)) return 0;
  const unsigned char* here = window_.data() + pos_;
  return static_cast<std::size_t>(std::mismatch(here, here + size, baseBytes_.data()).first - here);
}

bool DeltaEncoder::FlushLiteral() {
  if (!out_.Literal(literal_.data(), literal_.size())) return Fail("the patch cannot be written");
  literal_.clear();
  return true;
}

// A COPY of length bytes, of which the last `advance` are still in the window.
bool DeltaEncoder::TakeCopy(std::uint64_t offset, std::uint64_t length, std::size_t advance) {
  if (!FlushLiteral()) return false;
  if (!out_.Copy(offset, length)) return Fail("the patch cannot be written");
  pos_ += advance;
  copyEnd_ = offset + length;
  following_ = true;
  sumValid_ = false;
  return true;
}

// Right after a COPY the base most likely goes on where it ended: its bytes
// are compared straight, as far as they agree.
bool DeltaEncoder::Follow(bool& progressed) {
  progressed = false;
  if (!following_) return true;
  following_ = false;
  const std::size_t same = CommonPrefix(copyEnd_, block_);
  if (!error_.empty()) return false;
  if (same == 0) return true;
  progressed = true;
  const bool whole = same == block_;
  if (!TakeCopy(copyEnd_, same, same)) return false;
  following_ = whole;
  return true;
}

// One step of the search at pos_: a matching block, or one literal byte.
bool DeltaEncoder::Search() {
  if (!sumValid_) {
    sum_.Start(window_.data() + pos_);
    sumValid_ = true;
  }
  const std::uint64_t block = index_.Find(sum_.Value());
  if (block != BlockIndex::kNone) {
    const std::uint64_t offset = block * block_;
    if (CommonPrefix(offset, block_) == block_) {
      // Grow it back over the literal bytes just before it.
      std::uint64_t back = 0;
      const std::uint64_t most = std::min<std::uint64_t>({literal_.size(), offset, block_});
      if (most > 0 && !ReadBase(offset - most, static_cast<std::size_t>(most))) return false;
      while (back < most && baseBytes_[most - 1 - back] == literal_[literal_.size() - 1 - back]) ++back;
      literal_.resize(literal_.size() - back);
      return TakeCopy(offset - back, block_ + back, block_);
    }
    if (!error_.empty()) return false;
  }
  const unsigned char out = window_[pos_];
  literal_.push_back(out);
  ++pos_;
  if (Available() >= block_) {
    sum_.Roll(out, window_[pos_ + block_ - 1]);
  } else {
    sumValid_ = false;
  }
  return literal_.size() < kLiteralPiece || FlushLiteral();
}

bool DeltaEncoder::Run() {
  if (!index_.Build(base_, baseSize_, block_)) return Fail("the base cannot be read");
  for (;;) {
    if (!Fill()) return false;
    bool progressed = false;
    if (!Follow(progressed)) return false;
    if (progressed) continue;
    if (Available() < block_) break;
    if (!Search()) return false;
  }
  // The last bytes, shorter than a block, went on from the last COPY as far as
  // Follow found them; the rest is new.
  literal_.insert(literal_.end(), window_.data() + pos_, window_.data() + filled_);
  pos_ = filled_;
  return FlushLiteral();
}
