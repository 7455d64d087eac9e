#pragma once
// The block index of a patch's base: a weak sum of each whole block, rolled
// over the new file one byte at a time to find where a base block recurs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fs.h"

// A polynomial sum over a window of fixed length, moved on by one byte in
// constant time. Bytes pass a fixed table first, so the sum of a patch made
// today is the sum of one made tomorrow (pack is reproducible).
class RollingSum {
 public:
  explicit RollingSum(std::size_t window);
  static std::uint32_t Of(const unsigned char* data, std::size_t size);
  void Start(const unsigned char* data) { value_ = Of(data, window_); }
  void Roll(unsigned char out, unsigned char in);
  std::uint32_t Value() const { return value_; }

 private:
  std::size_t window_;
  std::uint32_t outFactor_ = 1;  // the multiplier to the power of the window
  std::uint32_t value_ = 0;
};

class BlockIndex {
 public:
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};
  // Blocks grow with the base so that a base has at most about a million of
  // them: the index stays under 20 MiB whatever the base's size.
  static std::size_t BlockSizeFor(std::uint64_t baseSize);
  // Reads the whole blocks of base; false when it cannot be read.
  bool Build(platform::File& base, std::uint64_t baseSize, std::size_t blockSize);
  // The first block whose sum is weak, or kNone. A block of another sum is
  // found only by the caller comparing its bytes.
  std::uint64_t Find(std::uint32_t weak) const;
  std::size_t MemoryBytes() const;

 private:
  struct Entry {
    std::uint32_t weak;
    std::uint32_t block;  // kEmpty when the slot is free
  };
  static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
  std::size_t Slot(std::uint32_t weak) const;
  std::size_t FilterBit(std::uint32_t weak) const;
  void Insert(std::uint32_t weak, std::uint32_t block);

  std::vector<Entry> table_;
  // One bit per possible sum class, small enough to stay in cache: most
  // positions of the new file are turned away here without a table probe.
  std::vector<std::uint64_t> filter_;
  unsigned tableBits_ = 0;
};
