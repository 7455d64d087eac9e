/*
 * Makes a patch that turns a base file into a new one and decides whether it is kept. WriteDelta
 * runs the encoder over both files and through the command writer into the patch file, then judges
 * the size. MakeDelta goes further: a patch that passes the size test is applied to a scratch
 * file, and the result's hash must equal the one the encoder took while reading. A patch that
 * fails either test is deleted.
 */
#include "update/sign/delta_maker.h"

#include "platform/fs.h"
#include "update/delta/patch_file.h"
#include "update/sign/delta_maker_encoder.h"
#include "update/sign/delta_maker_writer.h"

namespace {

using platform::File;

bool WriteDeltaFile(const std::string& basePath, const std::string& newPath, const std::string& patchPath,
                    DeltaOutcome& outcome) {
  File base = File::OpenRead(basePath, File::Share::ReadersOnly);
  if (!base.IsOpen() || base.Size() < 0) return outcome.error = "the base cannot be read", false;
  File next = File::OpenRead(newPath, File::Share::ReadersOnly);
  if (!next.IsOpen() || next.Size() < 0) return outcome.error = "the new file cannot be read", false;
  outcome.fileSize = static_cast<std::uint64_t>(next.Size());
  File patch = File::CreateWrite(patchPath, File::Share::None);
  if (!patch.IsOpen()) return outcome.error = "the patch cannot be made", false;
  DeltaCommandWriter writer(patch);
  DeltaEncoder encoder(base, static_cast<std::uint64_t>(base.Size()), next, writer);
  if (!encoder.Run()) return outcome.error = encoder.Error(), false;
  if (!writer.End()) return outcome.error = "the patch cannot be written", false;
  outcome.newSha256 = encoder.NewSha256();
  // End has drained the writer's buffer by now, so the size covers the whole patch; asked earlier,
  // it would miss buffered bytes.
  const std::int64_t size = patch.Size();
  if (size < 0) return outcome.error = "the patch cannot be read back", false;
  outcome.patchSize = static_cast<std::uint64_t>(size);
  return true;
}

// The patch as the updater reads it (its own reader) makes the new file.
bool ReadsBack(const std::string& basePath, const std::string& patchPath, DeltaOutcome& outcome) {
  const std::string check = patchPath + ".check";
  platform::RemoveFile(check);
  const delta::PatchFileOutcome applied = delta::ApplyPatchFile(basePath, patchPath, check, outcome.fileSize);
  platform::RemoveFile(check);
  if (!applied.ok) {
    outcome.error = "the patch does not read back: " + applied.error;
  } else if (outcome.newSha256.empty() || outcome.newSha256 != applied.resultSha256) {
    outcome.error = "the patch does not make the new file";
  }
  return outcome.error.empty();
}

}  // namespace

bool PatchIsWorthIt(std::uint64_t patchSize, std::uint64_t fileSize) {
  // Halving rounds down: for a file of 1001 bytes a patch of 500 passes and one of 501 does not.
  return patchSize <= fileSize / 2;
}

DeltaOutcome WriteDelta(const std::string& basePath, const std::string& newPath, const std::string& patchPath) {
  DeltaOutcome outcome;
  if (!WriteDeltaFile(basePath, newPath, patchPath, outcome)) {
    // The File objects are gone once WriteDeltaFile has returned, so a half-written patch is no
    // longer held open here.
    platform::RemoveFile(patchPath);
    return outcome;
  }
  outcome.made = true;
  outcome.worthIt = PatchIsWorthIt(outcome.patchSize, outcome.fileSize);
  return outcome;
}

DeltaOutcome MakeDelta(const std::string& basePath, const std::string& newPath, const std::string& patchPath) {
  DeltaOutcome outcome = WriteDelta(basePath, newPath, patchPath);
  // A failed read-back clears worthIt, which sends the patch into the removal below.
  if (outcome.made && outcome.worthIt && !ReadsBack(basePath, patchPath, outcome)) outcome.worthIt = false;
  if (outcome.made && !outcome.worthIt) {
    platform::RemoveFile(patchPath);
    outcome.made = false;
  }
  return outcome;
}
