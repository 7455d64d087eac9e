#pragma once
// Binary patches of a changed file, in librsync's delta format (what the
// updater's own patch reader, update/delta, reads), made by our own encoder so
// that update-sign.exe makes the same patches as the native tool.
#include <cstdint>
#include <string>

struct DeltaOutcome {
  bool made = false;        // the patch path holds the patch
  bool worthIt = false;     // the patch is much smaller than the new file
  std::uint64_t patchSize = 0;
  std::uint64_t fileSize = 0;  // of the new file
  std::string newSha256;       // of the new file as it was read, when made
  std::string error;        // why no patch could be made, or why it did not read back
};

// A patch is shipped only when it is at most half the new file: a smaller
// saving does not pay for a step that can fail and fall back to the whole file.
bool PatchIsWorthIt(std::uint64_t patchSize, std::uint64_t fileSize);

// Writes the delta that makes newPath from basePath to patchPath (UTF-8 paths; an
// existing patch file is replaced) and tells whether it is worth shipping.
DeltaOutcome WriteDelta(const std::string& basePath, const std::string& newPath, const std::string& patchPath);
// The same, and a patch worth shipping is read back with the updater's own
// reader, which must make the new file (error says so otherwise). A patch that
// is not worth shipping, or does not read back, is removed again: the caller
// ships the whole file.
DeltaOutcome MakeDelta(const std::string& basePath, const std::string& newPath, const std::string& patchPath);
