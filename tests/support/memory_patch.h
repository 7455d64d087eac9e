#pragma once
// A base and a result held in memory, for driving the patch reader directly.
#include <algorithm>
#include <cstdint>
#include <string>

#include "update/delta/patch_reader.h"

namespace tarvo_test {

class MemoryBase : public delta::PatchBase {
 public:
  explicit MemoryBase(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, char* data, std::size_t size) override {
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    std::copy_n(bytes_.data() + offset, size, data);
    return true;
  }

 private:
  std::string bytes_;
};

// Keeps what is written, up to `room` bytes (then it fails as a full disk does).
class MemorySink : public delta::PatchSink {
 public:
  explicit MemorySink(std::uint64_t room = UINT64_MAX) : room_(room) {}
  bool Write(const char* data, std::size_t size) override {
    if (size > room_ - bytes.size()) return false;
    bytes.append(data, size);
    largestPiece = std::max(largestPiece, size);
    return true;
  }
  std::string bytes;
  std::size_t largestPiece = 0;

 private:
  std::uint64_t room_;
};

struct MemoryPatchOutcome {
  bool ok = false;
  std::string error;
  std::string result;
};

// The patch handed to the reader in pieces of `piece` bytes.
inline MemoryPatchOutcome PatchInMemory(const std::string& base, const std::string& patch,
                                        std::size_t piece, std::uint64_t limit = UINT64_MAX) {
  MemoryBase source(base);
  MemorySink sink;
  delta::PatchReader reader(source, sink, limit);
  bool ok = true;
  for (std::size_t at = 0; ok && at < patch.size(); at += piece) {
    ok = reader.Take(patch.data() + at, std::min(piece, patch.size() - at));
  }
  ok = ok && reader.Finish();
  return {ok, reader.Error(), sink.bytes};
}

}  // namespace tarvo_test
