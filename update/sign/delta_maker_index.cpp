/*
 * Finds where in a base file a stretch of bytes may recur. Build sums each whole block and enters
 * it in a hash table and a bit filter; Find asks the filter first, then probes the table in the
 * order Insert filled it. Of computes a sum from scratch and Roll moves it on by one byte, both to
 * the same value. Equal sums do not prove equal bytes, so a hit is only a candidate.
 */
#include "update/sign/delta_maker_index.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint32_t kMultiplier = 0x01000193;
constexpr std::uint64_t kMaxBlocks = std::uint64_t{1} << 20;
constexpr std::size_t kMinBlock = 1024;
constexpr std::size_t kReadPiece = 1 << 20;

// Fixed pseudo-random values for the 256 bytes (splitmix64).
std::array<std::uint32_t, 256> MakeByteTable() {
  std::array<std::uint32_t, 256> table{};
  std::uint64_t state = 0x5eed;
  for (std::uint32_t& value : table) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    value = static_cast<std::uint32_t>(z ^ (z >> 31));
  }
  return table;
}

const std::array<std::uint32_t, 256> kByteValue = MakeByteTable();

bool ReadAll(platform::File& file, unsigned char* data, std::size_t size) {
  while (size > 0) {
    const std::uint32_t ask = static_cast<std::uint32_t>(std::min<std::size_t>(size, kReadPiece));
    const std::int64_t got = file.Read(data, ask);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

RollingSum::RollingSum(std::size_t window) : window_(window) {
  // Ends as the multiplier to the power of the window, modulo 2^32: the weight of the oldest byte
  // once Roll has multiplied.
  for (std::size_t i = 0; i < window; ++i) outFactor_ *= kMultiplier;
}

std::uint32_t RollingSum::Of(const unsigned char* data, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = value * kMultiplier + kByteValue[data[i]];
  return value;
}

void RollingSum::Roll(unsigned char out, unsigned char in) {
  // With a window of 2 and byte values a, b, the sum is a*M + b. Multiplying gives a*M*M + b*M;
  // taking off a*M*M and adding c leaves b*M + c, just what Of gives for b, c.
  value_ = value_ * kMultiplier - kByteValue[out] * outFactor_ + kByteValue[in];
}

std::size_t BlockIndex::BlockSizeFor(std::uint64_t baseSize) {
  // A base of 4 GiB has 4194304 blocks of 1024, so the size doubles twice, to 4096, where the
  // count is exactly the limit.
  std::size_t size = kMinBlock;
  while (baseSize / size > kMaxBlocks) size *= 2;
  return size;
}

std::size_t BlockIndex::Slot(std::uint32_t weak) const {
  return static_cast<std::size_t>((weak * 0x9E3779B1u) >> (32 - tableBits_));
}

std::size_t BlockIndex::FilterBit(std::uint32_t weak) const {
  return static_cast<std::size_t>((weak * 0x85EBCA77u) >> (32 - (tableBits_ + 3)));
}

void BlockIndex::Insert(std::uint32_t weak, std::uint32_t block) {
  const std::size_t mask = table_.size() - 1;
  // The table has at least twice as many slots as the base has blocks, so the probe meets a free
  // one and ends.
  for (std::size_t slot = Slot(weak);; slot = (slot + 1) & mask) {
    Entry& entry = table_[slot];
    if (entry.block == kEmpty) {
      entry = {weak, block};
      break;
    }
    // A later block of the same sum is left out: a match found by sum is
    // checked by its bytes anyway, and equal blocks are all as good.
    if (entry.weak == weak) return;
  }
  const std::size_t bit = FilterBit(weak);
  filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

bool BlockIndex::Build(platform::File& base, std::uint64_t baseSize, std::size_t blockSize) {
  const std::uint64_t blocks = baseSize / blockSize;
  tableBits_ = 4;
  while ((std::uint64_t{1} << tableBits_) < blocks * 2) ++tableBits_;
  table_.assign(std::size_t{1} << tableBits_, Entry{0, kEmpty});
  filter_.assign((std::size_t{1} << (tableBits_ + 3)) / 64, 0);
  // A whole number of blocks, so no block straddles two reads; for blocks above 1 MiB it is one
  // block.
  const std::size_t piece = std::max(kReadPiece - kReadPiece % blockSize, blockSize);
  std::vector<unsigned char> data(piece);
  if (!base.Seek(0)) return false;
  for (std::uint64_t block = 0; block < blocks;) {
    const std::uint64_t count = std::min<std::uint64_t>(blocks - block, piece / blockSize);
    if (!ReadAll(base, data.data(), static_cast<std::size_t>(count * blockSize))) return false;
    for (std::uint64_t i = 0; i < count; ++i, ++block) {
      Insert(RollingSum::Of(data.data() + i * blockSize, blockSize), static_cast<std::uint32_t>(block));
    }
  }
  return true;
}

std::uint64_t BlockIndex::Find(std::uint32_t weak) const {
  const std::size_t bit = FilterBit(weak);
  // A clear bit proves the sum was not inserted; a set one may come from another sum, so the table
  // decides.
  if (!(filter_[bit / 64] >> (bit % 64) & 1)) return kNone;
  const std::size_t mask = table_.size() - 1;
  for (std::size_t slot = Slot(weak);; slot = (slot + 1) & mask) {
    const Entry& entry = table_[slot];
    if (entry.block == kEmpty) return kNone;
    if (entry.weak == weak) return entry.block;
  }
}

std::size_t BlockIndex::MemoryBytes() const {
  return table_.size() * sizeof(Entry) + filter_.size() * sizeof(std::uint64_t);
}
