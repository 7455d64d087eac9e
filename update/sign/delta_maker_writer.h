#pragma once
// Writes the commands of librsync's delta format (the format update/delta
// reads): the magic, LITERAL and COPY with the narrowest argument widths,
// END. Adjacent COPY ranges go out as one command.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fs.h"

class DeltaCommandWriter {
 public:
  explicit DeltaCommandWriter(platform::File& out);
  bool Literal(const unsigned char* data, std::size_t size);
  bool Copy(std::uint64_t offset, std::uint64_t length);
  // The last COPY, END, and what is still buffered; false when any write failed.
  bool End();

 private:
  bool FlushCopy();
  void Put(const unsigned char* data, std::size_t size);
  void PutCommand(unsigned char first, std::uint64_t value, unsigned width);
  void PutNumber(std::uint64_t value, unsigned width);
  bool Drain();

  platform::File& out_;
  std::vector<unsigned char> buffer_;
  std::uint64_t copyOffset_ = 0;
  std::uint64_t copyLength_ = 0;
  bool failed_ = false;
};
