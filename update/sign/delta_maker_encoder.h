#pragma once
// Greedy matching of a new file against its base's block index: where a
// window of the new file has the sum of a base block and the same bytes, a
// COPY of that block, grown forwards and backwards byte by byte; the bytes
// between go out as LITERAL. Both files are read in pieces: the memory used
// is the index and a few buffers, whatever the files' sizes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/crypto.h"
#include "platform/fs.h"
#include "update/sign/delta_maker_index.h"
#include "update/sign/delta_maker_writer.h"

class DeltaEncoder {
 public:
  DeltaEncoder(platform::File& base, std::uint64_t baseSize, platform::File& next, DeltaCommandWriter& out);
  // Writes every command but END; false with Error() set when a file failed.
  bool Run();
  const std::string& Error() const { return error_; }
  // The SHA-256 of the new file as it was read, once Run succeeded.
  std::string NewSha256() { return hash_.FinishHex(); }

 private:
  bool Fill();
  std::size_t Available() const { return filled_ - pos_; }
  bool Follow(bool& progressed);
  bool Search();
  bool ReadBase(std::uint64_t offset, std::size_t size);
  std::size_t CommonPrefix(std::uint64_t baseOffset, std::size_t size);
  bool TakeCopy(std::uint64_t offset, std::uint64_t length, std::size_t advance);
  bool FlushLiteral();
  bool Fail(const char* why);

  platform::File& base_;
  const std::uint64_t baseSize_;
  platform::File& next_;
  DeltaCommandWriter& out_;
  const std::size_t block_;
  BlockIndex index_;
  RollingSum sum_;
  bool sumValid_ = false;
  std::vector<unsigned char> window_;  // the new file's bytes from pos_ to filled_
  std::size_t pos_ = 0, filled_ = 0;
  bool ended_ = false;
  std::vector<unsigned char> literal_;
  std::vector<unsigned char> baseBytes_;
  std::uint64_t copyEnd_ = 0;  // where in the base the last COPY ended
  bool following_ = false;     // nothing but COPY since that COPY
  platform::Sha256 hash_;
  std::string error_;
};
