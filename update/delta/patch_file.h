#pragma once
// A patch applied from files to a new file, with the result's SHA-256 taken as
// it is written, for the caller to compare with the hash it expects.
#include <cstdint>
#include <string>

namespace delta {

struct PatchFileOutcome {
  bool ok = false;
  std::string error;          // why not, when !ok
  std::string resultSha256;   // lower-case hex of the bytes written, when ok
  std::uint64_t resultSize = 0;
};

// Makes resultPath, which must not exist, from basePath and patchPath; a result
// of more than resultLimit bytes is refused. What a failure had written is
// removed: the call never leaves a partial result, and writes nowhere else.
// The result is not flushed: the caller's transaction flushes it with its
// other files before it renames it into place.
PatchFileOutcome ApplyPatchFile(const std::string& basePath, const std::string& patchPath,
                                const std::string& resultPath, std::uint64_t resultLimit);

}  // namespace delta
