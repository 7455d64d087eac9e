#include "update/install/install_runner.h"

#include <set>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/status.h"
#include "update/common/failure_cause.h"
#include "update/common/pass_outcome.h"
#include "update/common/program_folders.h"
#include "update/common/trace.h"
#include "update/common/update_modes.h"
#include "update/document/update_info.h"
#include "update/install/install_settings.h"
#include "update/install/install_transaction.h"
#include "update/install/pass_files.h"
#include "update/install/patch_row.h"
#include "update/install/placeholders.h"

namespace {

using Fields = std::vector<std::string>;

std::string Expand(const std::string& text, const std::string& leaf = std::string()) {
  return ExpandPlaceholders(text, leaf);
}

// Skipped: nothing for this pass to do (a keyword of no section, or a COPY
// whose source no archive of the pass brought); it decides nothing.
enum class RowResult { Done, Failed, Skipped };

RowResult Outcome(bool done) { return done ? RowResult::Done : RowResult::Failed; }

RowResult RunFolderRow(InstallTransaction& tx, const Fields& f) {
  if (f[0] == "CREATE") return Outcome(UpOperation(tx, OpMakeFolder, Expand(f[1]), "", ""));
  if (f[0] == "DELETE") return Outcome(UpOperation(tx, OpDeleteFolder, Expand(f[1]), "", ""));
  if (f[0] == "CHANGE") return Outcome(UpOperation(tx, OpRename, Expand(f[1]), Expand(f[2]), ""));
  // An unknown keyword, or a known one in other letter case, ends here and does not fail the pass.
  return RowResult::Skipped;
}

// A COPY row's file, or null when the row has none to install now.
const FileIdentity* CopySource(const Fields& f, const std::string& updateFolder, const PassFiles& brought,
                               std::string& source) {
  // Without the program's own folder there is no update folder to copy from;
  // a bare relative source would pick a file from wherever the process stands.
  if (updateFolder.empty()) return nullptr;
  source = updateFolder + f[2];
  // What lies there without an archive of this pass having brought it is
  // nobody's to install; a source gone already was taken by an earlier row.
  const FileIdentity* identity = brought.Find(source);
  return identity && platform::QueryPath(source).exists ? identity : nullptr;
}

RowResult RunFilesRow(InstallTransaction& tx, const Fields& f, const std::string& updateFolder, PassFiles& brought) {
  if (f[0] == "COPY") return updateFolder.empty() ? RowResult::Failed : RowResult::Skipped;  // see RunCopyRows
  if (f[0] == "PATCH") {
    const PatchStep step = RunPatchRow(tx, f, updateFolder, brought);
    return step == PatchStep::Skipped ? RowResult::Skipped : Outcome(step == PatchStep::Done);
  }
  if (f[0] == "DELETE") return Outcome(UpOperation(tx, OpDeleteFile, Expand(f[1], f[2]), "", ""));
  if (f[0] == "REGIST") return Outcome(UpOperation(tx, OpRegister, Expand(f[1], f[2]), "", ""));
  if (f[0] == "UNREGIST") return Outcome(UpOperation(tx, OpUnregister, Expand(f[1], f[2]), "", ""));
  return RowResult::Skipped;
}

RowResult RunRegistryRow(InstallTransaction& tx, const Fields& f) {
  if (f[0] == "ADDKEY") return Outcome(UpOperation(tx, OpAddKey, f[1], "", ""));
  if (f[0] == "DELKEY") return Outcome(UpOperation(tx, OpDeleteKey, f[1], "", ""));
  // Only the data is expanded; a placeholder in a key text or value name stays literal.
  if (f[0] == "ADDVAL") return Outcome(UpOperation(tx, OpAddValue, f[1], f[2], Expand(f[3])));
  if (f[0] == "DELVAL") return Outcome(UpOperation(tx, OpDeleteValue, f[1], f[2], ""));
  return RowResult::Skipped;
}

RowResult RunRow(InstallTransaction& tx, int section, const Fields& fields, const std::string& updateFolder,
                 PassFiles& brought) {
  switch (section) {
    case UpdateInfo::kSectionFolder:
      return RunFolderRow(tx, fields);
    case UpdateInfo::kSectionFiles:
      return RunFilesRow(tx, fields, updateFolder, brought);
    case UpdateInfo::kSectionRegistry:
      return RunRegistryRow(tx, fields);
    default:
      return RowResult::Skipped;
  }
}

// A failed row's line carries the system's cause: the first failure the row
// met (each row clears the thread's noted failure as it starts).
void NoteRow(UpdateInfo* info, int section, std::size_t position, RowResult result, bool& complete,
             const platform::Status& cause) {
  if (result == RowResult::Done) info->MarkRowDone(section, position);
  if (result != RowResult::Failed) return;
  NoteOutcome("row failed", WithCause(info->GetRow(section, position), cause));
  complete = false;
}

// The COPY rows from position on, up to the next row of another kind, as one
// group of the transaction (their records flushed once); the position after them.
std::size_t RunCopyRows(UpdateInfo* info, std::size_t position, InstallTransaction& tx,
                        const std::string& updateFolder, PassFiles& brought, bool& complete) {
  std::vector<InstallTransaction::FileToInstall> files;
  std::vector<std::size_t> rows;
  std::set<std::string> sources;
  Fields fields;
  const std::size_t count = info->RowCount(UpdateInfo::kSectionFiles);
  for (; position < count; ++position) {
    const std::string row = info->GetRow(UpdateInfo::kSectionFiles, position);
    if (row.empty()) continue;
    SplitRow(row, fields);
    if (fields[0] != "COPY" || updateFolder.empty()) break;
    Trace("OnUpgradeNow : %d %s\n", UpdateInfo::kSectionFiles, fields[0].c_str());
    std::string source;
    const FileIdentity* identity = CopySource(fields, updateFolder, brought, source);
    // A source an earlier row of the group takes is gone for this one.
    if (!identity || !sources.insert(FoldedPath(source)).second) continue;
    files.push_back({source, Expand(fields[1], fields[2]), *identity});
    rows.push_back(position);
  }
  std::vector<bool> done;
  platform::ClearNotedFailure();
  tx.InstallFiles(files, done);
  // The group's failure goes with its first failed row alone.
  const platform::Status groupFailure = platform::NotedFailure();
  bool causeTold = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    Trace("UpOperation Result : %d(%s)\n", done[i] ? 1 : 0, files[i].source.c_str());
    if (done[i]) brought.CountCopy();
    platform::ClearNotedFailure();
    // A source moved into place is gone: looking for it again costs a folder
    // scan under Wine. A copied one goes now.
    const bool removed =
        done[i] && (tx.MovesInto(files[i].destination) || UpOperation(tx, OpDeleteFile, files[i].source, "", ""));
    platform::Status cause = platform::NotedFailure();  // the source's removal, for an installed file
    if (!done[i]) cause = causeTold ? platform::Status() : groupFailure;
    causeTold = causeTold || !done[i];
    NoteRow(info, UpdateInfo::kSectionFiles, rows[i], Outcome(removed), complete, cause);
  }
  return position;
}

}  // namespace

bool OnUpgradeNow(UpdateInfo* info, InstallTransaction& transaction, PassFiles& brought) {
  if (!info) return false;
  const std::string updateFolder = UpdateFolderPath();
  const int sections[] = {UpdateInfo::kSectionFolder, UpdateInfo::kSectionFiles,
                          UpdateInfo::kSectionRegistry};
  // The bytes of the files the archives brought reach the disk before the
  // first of them is renamed into place, all in one group.
  platform::ClearNotedFailure();
  if (!brought.FlushAdded()) {
    Trace("OnUpgradeNow : the unpacked files cannot be flushed\n");
    NoteOutcome("the unpacked files cannot be put on the disk", WithNotedCause(std::string()));
    return false;
  }
  bool complete = true;
  Fields fields;
  for (int section : sections) {
    const std::size_t count = info->RowCount(section);
    for (std::size_t position = 0; position < count; ++position) {
      const std::string row = info->GetRow(section, position);
      if (row.empty()) continue;
      SplitRow(row, fields);
      if (section == UpdateInfo::kSectionFiles && fields[0] == "COPY" && !updateFolder.empty()) {
        position = RunCopyRows(info, position, transaction, updateFolder, brought, complete) - 1;
        continue;
      }
      Trace("OnUpgradeNow : %d %s\n", section, fields[0].c_str());
      platform::ClearNotedFailure();
      const RowResult result = RunRow(transaction, section, fields, updateFolder, brought);
      NoteRow(info, section, position, result, complete, platform::NotedFailure());
    }
  }
  return complete;
}

bool FinishUpgrade(UpdateInfo* info, UpdateMode mode, InstallTransaction& transaction, bool complete,
                   const PassFiles& brought) {
  if (complete && !brought.Empty() && brought.Copied() == 0) {
    Trace("FinishUpgrade: the archives brought files and no COPY row took one\n");
    complete = false;
  }
  // The version write is kept like a row's, so that it is played back too.
  bool kept = true;
  if (complete && info && mode == UpdateMode::kProgram) {
    kept = transaction.KeepValue(InstallKeyText(), ProgramVersionValue(info->m_strSection));
    if (kept) WriteProgramVersion(info->m_strSection, info->m_strVersion);
  } else if (complete && info && ModeHasOption(mode)) {
    kept = transaction.KeepValue(InstallKeyText(), OptionVersionValue(info->m_strSection));
    if (kept) WriteOptionVersion(info->m_strSection, info->m_strOptVersion);
  }
  if (!complete || !info || !kept) {
    transaction.Rollback();
    return false;
  }
  return transaction.Commit();
}
