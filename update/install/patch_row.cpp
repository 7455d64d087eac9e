#include "update/install/patch_row.h"

#include "platform/crypto.h"
#include "platform/fs.h"
#include "update/common/pass_outcome.h"
#include "update/common/trace.h"
#include "update/delta/patch_file.h"
#include "update/document/patch_release.h"
#include "update/document/update_info.h"
#include "update/install/file_identity.h"
#include "update/install/install_runner.h"
#include "update/install/install_transaction.h"
#include "update/install/pass_files.h"
#include "update/install/placeholders.h"

namespace {

PatchStep Refused(const PatchRow& row, const std::string& why) {
  Trace("PATCH %s: %s\n", row.path.c_str(), why.c_str());
  NoteOutcome("patch " + row.path, why);
  return PatchStep::Failed;
}

}  // namespace

std::string FileSha256(const std::string& path) {
  platform::Sha256 hash;
  if (!ReadFilePieces(path, [&](const char* data, std::size_t size) { hash.Add(data, size); })) return std::string();
  return hash.FinishHex();
}

PatchStep RunPatchRow(InstallTransaction& tx, const std::vector<std::string>& fields, const std::string& updateFolder,
                      PassFiles& brought) {
  PatchRow row;
  if (!ReadPatchRow(fields, row) || updateFolder.empty()) return PatchStep::Failed;
  const std::string patch = updateFolder + PatchEntry(row.number, row.path);
  if (!brought.Find(patch)) return PatchStep::Skipped;
  const std::string target = ExpandPlaceholders(row.folder, row.path);
  // The base first: a patch applied to another file makes garbage.
  if (FileSha256(target) != row.baseSha256) return Refused(row, "the installed file is not the patch's base");
  const std::string result = patch + ".new";
  platform::RemoveFile(result);
  const delta::PatchFileOutcome made = delta::ApplyPatchFile(target, patch, result, row.resultSize);
  if (!made.ok) return Refused(row, "the patch does not apply: " + made.error);
  if (made.resultSha256 != row.resultSha256 || made.resultSize != row.resultSize) {
    platform::RemoveFile(result);
    return Refused(row, "the patched file's SHA-256 differs from the signed one");
  }
  // Made after the pass's files were flushed: its bytes reach the disk before
  // it is renamed into place, as theirs did.
  FileIdentity identity;
  if (!platform::FlushFiles({result}) || !ReadFileIdentity(result, identity) ||
      !UpOperation(tx, OpCopyFile, result, target, "", &identity)) {
    platform::RemoveFile(result);
    return Refused(row, "the patched file cannot be put in place");
  }
  brought.CountCopy();
  // A result moved into place is gone already.
  const bool resultGone = tx.MovesInto(target) || UpOperation(tx, OpDeleteFile, result, "", "");
  return resultGone && UpOperation(tx, OpDeleteFile, patch, "", "")
             ? PatchStep::Done
             : PatchStep::Failed;
}

bool PatchBasesInstalled(const UpdateInfo& info, const std::string& number, std::string& changed) {
  for (const PatchRow& row : PatchRowsOf(info, number)) {
    if (FileSha256(ExpandPlaceholders(row.folder, row.path)) != row.baseSha256) {
      changed = row.path;
      return false;
    }
  }
  return true;
}
