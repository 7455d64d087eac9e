#include "update/sign/delta_maker.h"

#include <librsync.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "update/delta/patch_file.h"
#include "update/sign/archive_file.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct SignatureFree {
  void operator()(rs_signature_t* signature) const { rs_free_sumset(signature); }
};
using SignaturePtr = std::unique_ptr<rs_signature_t, SignatureFree>;

std::string Failure(const char* step, rs_result result) {
  return std::string(step) + ": " + rs_strerror(result);
}

// The base's block signature, loaded and indexed; empty with error set on failure.
SignaturePtr LoadSignature(std::FILE* base, std::uint64_t baseSize, std::string& error) {
  rs_magic_number magic = RS_BLAKE2_SIG_MAGIC;
  std::size_t blockLength = 0;
  // The full strong sum: a block taken for another by a short sum would make a
  // wrong result, which the updater's hash would then refuse.
  std::size_t strongLength = RS_MAX_STRONG_SUM_LENGTH;
  rs_result result = rs_sig_args(static_cast<rs_long_t>(baseSize), &magic, &blockLength, &strongLength);
  if (result != RS_DONE) {
    error = Failure("signature arguments", result);
    return nullptr;
  }
  FilePtr signature(std::tmpfile());
  if (!signature) {
    error = "no temporary file for the signature";
    return nullptr;
  }
  result = rs_sig_file(base, signature.get(), blockLength, strongLength, magic, nullptr);
  if (result != RS_DONE) {
    error = Failure("signature of the base", result);
    return nullptr;
  }
  std::rewind(signature.get());
  rs_signature_t* loaded = nullptr;
  result = rs_loadsig_file(signature.get(), &loaded, nullptr);
  SignaturePtr owned(loaded);
  if (result == RS_DONE) result = rs_build_hash_table(loaded);
  if (result != RS_DONE) {
    error = Failure("loading the signature", result);
    return nullptr;
  }
  return owned;
}

bool WriteDeltaFile(const std::string& basePath, const std::string& newPath, const std::string& patchPath,
                    DeltaOutcome& outcome) {
  std::error_code failed;
  const std::uintmax_t baseSize = std::filesystem::file_size(basePath, failed);
  if (failed) return outcome.error = "the base cannot be read", false;
  outcome.fileSize = std::filesystem::file_size(newPath, failed);
  if (failed) return outcome.error = "the new file cannot be read", false;
  FilePtr base(std::fopen(basePath.c_str(), "rb"));
  FilePtr next(std::fopen(newPath.c_str(), "rb"));
  if (!base || !next) return outcome.error = "the base or the new file cannot be opened", false;
  SignaturePtr signature = LoadSignature(base.get(), baseSize, outcome.error);
  if (!signature) return false;
  FilePtr patch(std::fopen(patchPath.c_str(), "wb"));
  if (!patch) return outcome.error = "the patch cannot be made", false;
  const rs_result result = rs_delta_file(signature.get(), next.get(), patch.get(), nullptr);
  if (result != RS_DONE) return outcome.error = Failure("delta", result), false;
  if (std::fflush(patch.get()) != 0 || std::ferror(patch.get())) {
    return outcome.error = "the patch cannot be written", false;
  }
  return true;
}

// The patch as the updater reads it (its own reader) makes the new file.
bool ReadsBack(const std::string& basePath, const std::string& newPath, const std::string& patchPath,
               DeltaOutcome& outcome) {
  const std::string check = patchPath + ".check";
  std::error_code ignored;
  std::filesystem::remove(check, ignored);
  const delta::PatchFileOutcome applied = delta::ApplyPatchFile(basePath, patchPath, check, outcome.fileSize);
  std::filesystem::remove(check, ignored);
  std::string expected;
  if (!applied.ok) {
    outcome.error = "the patch does not read back: " + applied.error;
  } else if (!HashFile(newPath, expected) || expected != applied.resultSha256) {
    outcome.error = "the patch does not make the new file";
  }
  return outcome.error.empty();
}

}  // namespace

bool PatchIsWorthIt(std::uint64_t patchSize, std::uint64_t fileSize) {
  return patchSize <= fileSize / 2;
}

DeltaOutcome WriteDelta(const std::string& basePath, const std::string& newPath, const std::string& patchPath) {
  DeltaOutcome outcome;
  std::error_code failed;
  if (!WriteDeltaFile(basePath, newPath, patchPath, outcome)) {
    std::filesystem::remove(patchPath, failed);
    return outcome;
  }
  outcome.patchSize = std::filesystem::file_size(patchPath, failed);
  if (failed) {
    outcome.error = "the patch cannot be read back";
    return outcome;
  }
  outcome.made = true;
  outcome.worthIt = PatchIsWorthIt(outcome.patchSize, outcome.fileSize);
  return outcome;
}

DeltaOutcome MakeDelta(const std::string& basePath, const std::string& newPath, const std::string& patchPath) {
  DeltaOutcome outcome = WriteDelta(basePath, newPath, patchPath);
  if (outcome.made && outcome.worthIt && !ReadsBack(basePath, newPath, patchPath, outcome)) outcome.worthIt = false;
  if (outcome.made && !outcome.worthIt) {
    std::error_code ignored;
    std::filesystem::remove(patchPath, ignored);
    outcome.made = false;
  }
  return outcome;
}
