#include "update/install/install_runner.h"

#include <string>
#include <vector>

#include "platform/fs.h"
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
  return RowResult::Skipped;
}

RowResult RunFilesRow(InstallTransaction& tx, const Fields& f, const std::string& updateFolder, PassFiles& brought) {
  if (f[0] == "COPY") {
    // Without the program's own folder there is no update folder to copy from;
    // a bare relative source would pick a file from wherever the process stands.
    if (updateFolder.empty()) return RowResult::Failed;
    const std::string source = updateFolder + f[2];
    // What lies there without an archive of this pass having brought it is
    // nobody's to install.
    const FileIdentity* identity = brought.Find(source);
    if (!identity) return RowResult::Skipped;
    // A source gone already was taken by an earlier row of the pass.
    if (!platform::QueryPath(source).exists) return RowResult::Skipped;
    if (!UpOperation(tx, OpCopyFile, source, Expand(f[1], f[2]), "", identity)) return RowResult::Failed;
    brought.CountCopy();
    return Outcome(UpOperation(tx, OpDeleteFile, source, "", ""));
  }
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

}  // namespace

bool OnUpgradeNow(UpdateInfo* info, InstallTransaction& transaction, PassFiles& brought) {
  if (!info) return false;
  const std::string updateFolder = UpdateFolderPath();
  const int sections[] = {UpdateInfo::kSectionFolder, UpdateInfo::kSectionFiles,
                          UpdateInfo::kSectionRegistry};
  bool complete = true;
  Fields fields;
  for (int section : sections) {
    const std::size_t count = info->RowCount(section);
    for (std::size_t position = 0; position < count; ++position) {
      const std::string row = info->GetRow(section, position);
      if (row.empty()) continue;
      SplitRow(row, fields);
      Trace("OnUpgradeNow : %d %s\n", section, fields[0].c_str());
      switch (RunRow(transaction, section, fields, updateFolder, brought)) {
        case RowResult::Done:
          info->MarkRowDone(section, position);
          break;
        case RowResult::Failed:
          NoteOutcome("row failed", row);
          complete = false;
          break;
        case RowResult::Skipped:
          break;
      }
    }
  }
  return complete;
}

bool FinishUpgrade(UpdateInfo* info, int mode, InstallTransaction& transaction, bool complete,
                   const PassFiles& brought) {
  if (complete && !brought.Empty() && brought.Copied() == 0) {
    Trace("FinishUpgrade: the archives brought files and no COPY row took one\n");
    complete = false;
  }
  // The version write is kept like a row's, so that it is played back too.
  bool kept = true;
  if (complete && info && mode == kModeProgram) {
    kept = transaction.KeepValue(InstallKeyText(), ProgramVersionValue(info->m_strSection));
    if (kept) WriteProgramVersion(info->m_strSection, info->m_strVersion);
  } else if (complete && info && (mode == kModeOption || mode == kModeOptionAndDataFile)) {
    kept = transaction.KeepValue(InstallKeyText(), OptionVersionValue(info->m_strSection));
    if (kept) WriteOptionVersion(info->m_strSection, info->m_strOptVersion);
  }
  if (!complete || !info || !kept) {
    transaction.Rollback();
    return false;
  }
  return transaction.Commit();
}
