// The patch reader on any input. The input is a header (a limit byte, a piece
// byte and the base's length, 2 bytes big-endian), the base, then the patch.
// Whatever it holds:
//   - the folder of the run ends with the base, the patch and at most the
//     result: nothing else is written, and a refused patch leaves no result;
//   - the result never passes its limit, and leaves in pieces no larger than
//     the reader's copy buffer or the patch piece that carried it;
//   - a result that is made is what a plain reading of the format makes, and
//     the hash taken as it was written is the hash of the file that holds it,
//     so comparing it with the expected hash catches any wrong result;
//   - read from a file or in pieces of any size, the answer is the same.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "support/memory_patch.h"
#include "update/delta/patch_file.h"

namespace {

constexpr std::size_t kCopyBuffer = 64 * 1024;

std::uint64_t Number(const std::string& bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The format read the plain way, as a check of the streaming reader: false for
// a patch it cannot make within the limit.
bool Reference(const std::string& base, const std::string& patch, std::uint64_t limit, std::string& out) {
  if (patch.compare(0, 4, std::string("rs\x02\x36", 4)) != 0 || patch.size() < 4) return false;
  for (std::size_t at = 4; at < patch.size();) {
    const unsigned op = static_cast<unsigned char>(patch[at++]);
    if (op == 0) return at == patch.size();
    if (op > 0x54) return false;
    std::size_t widths[2] = {0, 0};
    if (op > 0x44) widths[0] = std::size_t{1} << ((op - 0x45) / 4), widths[1] = std::size_t{1} << ((op - 0x45) % 4);
    if (op > 0x40 && op <= 0x44) widths[1] = std::size_t{1} << (op - 0x41);
    if (patch.size() - at < widths[0] + widths[1]) return false;
    const std::uint64_t offset = Number(patch, at, widths[0]);
    const std::uint64_t length = op <= 0x40 ? op : Number(patch, at + widths[0], widths[1]);
    at += widths[0] + widths[1];
    if (length > limit - out.size()) return false;
    if (op <= 0x44) {
      if (patch.size() - at < length) return false;
      out += patch.substr(at, length);
      at += length;
    } else {
      if (offset > base.size() || length > base.size() - offset) return false;
      out += base.substr(offset, length);
    }
  }
  return false;
}

std::string HexOf(const std::string& bytes) {
  platform::Sha256 hash;
  hash.Add(bytes.data(), bytes.size());
  return hash.FinishHex();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Up to 1 MiB of result: enough for every command, small enough to stay fast.
  const std::uint64_t limit = static_cast<unsigned char>(input[0]) * std::uint64_t{4096};
  const std::size_t piece = 1 + static_cast<unsigned char>(input[1]) * 7;
  const std::size_t baseSize = std::min<std::size_t>(Number(input, 2, 2), size - 4);
  const std::string base = input.substr(4, baseSize);
  const std::string patch = input.substr(4 + baseSize);

  const std::string folder = fuzz::ScratchFolder() + "\\p";
  fuzz::ResetFolder(folder);
  fuzz::WriteWholeFile(folder + "\\base", base);
  fuzz::WriteWholeFile(folder + "\\patch", patch);
  const delta::PatchFileOutcome fromFiles =
      delta::ApplyPatchFile(folder + "\\base", folder + "\\patch", folder + "\\result", limit);

  std::vector<platform::FolderEntry> entries;
  fuzz::Require(platform::ListFolder(folder, entries), "the run's folder can be listed");
  fuzz::Require(entries.size() == (fromFiles.ok ? 3u : 2u), "nothing but the result is written");
  std::string kept;
  fuzz::Require(fuzz::ReadWholeFile(folder + "\\base", kept) && kept == base, "the base is untouched");
  fuzz::Require(fuzz::ReadWholeFile(folder + "\\patch", kept) && kept == patch, "the patch is untouched");
  fuzz::Require(fromFiles.ok || !fromFiles.error.empty(), "a refusal has a reason");

  tarvo_test::MemoryBase source(base);
  tarvo_test::MemorySink sink;
  delta::PatchReader reader(source, sink, limit);
  bool inPieces = true;
  for (std::size_t at = 0; inPieces && at < patch.size(); at += piece) {
    inPieces = reader.Take(patch.data() + at, std::min(piece, patch.size() - at));
  }
  inPieces = inPieces && reader.Finish();
  fuzz::Require(sink.bytes.size() <= limit, "the result stays within its limit");
  fuzz::Require(sink.largestPiece <= std::max(kCopyBuffer, piece), "the result leaves in bounded pieces");

  std::string expected;
  const bool plain = Reference(base, patch, limit, expected);
  fuzz::Require(inPieces == fromFiles.ok && plain == fromFiles.ok, "files, pieces and the plain reading agree");
  if (!fromFiles.ok) return 0;
  std::string result;
  fuzz::Require(fuzz::ReadWholeFile(folder + "\\result", result), "the result can be read");
  fuzz::Require(result == expected && sink.bytes == expected, "the result is what the patch says");
  fuzz::Require(fromFiles.resultSize == result.size(), "the result's size is told");
  fuzz::Require(fromFiles.resultSha256 == HexOf(result), "the hash is that of the bytes written");
  return 0;
}
