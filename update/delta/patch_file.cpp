#include "update/delta/patch_file.h"

#include <vector>

#include "platform/crypto.h"
#include "platform/fs.h"
#include "update/delta/patch_reader.h"

namespace delta {
namespace {

constexpr std::uint32_t kPatchPiece = 64 * 1024;

class FileBase : public PatchBase {
 public:
  explicit FileBase(platform::File& file) : file_(file), size_(file.Size()) {}
  bool Known() const { return size_ >= 0; }
  std::uint64_t Size() const override { return static_cast<std::uint64_t>(size_); }
  bool ReadAt(std::uint64_t offset, char* data, std::size_t size) override {
    if (!file_.Seek(offset)) return false;
    while (size > 0) {
      const std::int64_t got = file_.Read(data, static_cast<std::uint32_t>(size));
      if (got <= 0) return false;
      data += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  platform::File& file_;
  std::int64_t size_;
};

class HashingFileSink : public PatchSink {
 public:
  explicit HashingFileSink(platform::File& file) : file_(file) {}
  bool Write(const char* data, std::size_t size) override {
    if (!file_.Write(data, static_cast<std::uint32_t>(size))) return false;
    hash_.Add(data, size);
    return true;
  }
  std::string FinishHex() { return hash_.FinishHex(); }

 private:
  platform::File& file_;
  platform::Sha256 hash_;
};

PatchFileOutcome Failed(const std::string& why) {
  PatchFileOutcome outcome;
  outcome.error = why;
  return outcome;
}

PatchFileOutcome Apply(platform::File& baseFile, platform::File& patch, platform::File& result,
                       std::uint64_t resultLimit) {
  FileBase base(baseFile);
  if (!base.Known()) return Failed("the base's size cannot be had");
  HashingFileSink sink(result);
  PatchReader reader(base, sink, resultLimit);
  std::vector<char> piece(kPatchPiece);
  for (;;) {
    const std::int64_t got = patch.Read(piece.data(), kPatchPiece);
    if (got < 0) return Failed("the patch cannot be read");
    if (got == 0) break;
    if (!reader.Take(piece.data(), static_cast<std::size_t>(got))) return Failed(reader.Error());
  }
  if (!reader.Finish()) return Failed(reader.Error());
  PatchFileOutcome outcome;
  outcome.resultSha256 = sink.FinishHex();
  if (outcome.resultSha256.empty()) return Failed("the system cannot hash the result");
  outcome.resultSize = reader.Written();
  outcome.ok = true;
  return outcome;
}

}  // namespace

PatchFileOutcome ApplyPatchFile(const std::string& basePath, const std::string& patchPath,
                                const std::string& resultPath, std::uint64_t resultLimit) {
  using platform::File;
  File base = File::OpenRead(basePath, File::Share::ReadersOnly);
  if (!base.IsOpen()) return Failed("the base cannot be opened");
  File patch = File::OpenRead(patchPath, File::Share::ReadersOnly);
  if (!patch.IsOpen()) return Failed("the patch cannot be opened");
  bool existed = false;
  File result = File::CreateNew(resultPath, File::Share::None, &existed);
  if (!result.IsOpen()) return Failed(existed ? "the result's name is taken" : "the result cannot be made");
  PatchFileOutcome outcome = Apply(base, patch, result, resultLimit);
  result.Close();
  if (!outcome.ok) platform::RemoveFile(resultPath);
  return outcome;
}

}  // namespace delta
