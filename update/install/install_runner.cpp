#include "update/install/install_runner.h"

#include <string>
#include <vector>

#include "update/common/program_folders.h"
#include "update/common/trace.h"
#include "update/common/update_modes.h"
#include "update/document/update_info.h"
#include "update/install/install_settings.h"
#include "update/install/placeholders.h"

namespace {

using Fields = std::vector<std::string>;

std::string Expand(const std::string& text, const std::string& leaf = std::string()) {
  return ExpandPlaceholders(text, leaf);
}

bool RunFolderRow(const Fields& f) {
  if (f[0] == "CREATE") return UpOperation(OpMakeFolder, Expand(f[1]), "", "");
  if (f[0] == "DELETE") return UpOperation(OpDeleteFolder, Expand(f[1]), "", "");
  if (f[0] == "CHANGE") return UpOperation(OpRename, Expand(f[1]), Expand(f[2]), "");
  return false;
}

bool RunFilesRow(const Fields& f, const std::string& updateFolder) {
  if (f[0] == "COPY") {
    // Without the program's own folder there is no update folder to copy from;
    // a bare relative source would pick a file from wherever the process stands.
    if (updateFolder.empty()) return false;
    const std::string source = updateFolder + f[2];
    if (!UpOperation(OpCopyFile, source, Expand(f[1], f[2]), "")) return false;
    return UpOperation(OpDeleteFile, source, "", "");
  }
  if (f[0] == "DELETE") return UpOperation(OpDeleteFile, Expand(f[1], f[2]), "", "");
  if (f[0] == "REGIST") return UpOperation(OpRegister, Expand(f[1], f[2]), "", "");
  if (f[0] == "UNREGIST") return UpOperation(OpUnregister, Expand(f[1], f[2]), "", "");
  return false;
}

bool RunRegistryRow(const Fields& f) {
  if (f[0] == "ADDKEY") return UpOperation(OpAddKey, f[1], "", "");
  if (f[0] == "DELKEY") return UpOperation(OpDeleteKey, f[1], "", "");
  if (f[0] == "ADDVAL") return UpOperation(OpAddValue, f[1], f[2], Expand(f[3]));
  if (f[0] == "DELVAL") return UpOperation(OpDeleteValue, f[1], f[2], "");
  return false;
}

// True when the row's operations succeeded; false also for a keyword that is
// not one of the section's.
bool RunRow(int section, const Fields& fields, const std::string& updateFolder) {
  switch (section) {
    case UpdateInfo::kSectionFolder:
      return RunFolderRow(fields);
    case UpdateInfo::kSectionFiles:
      return RunFilesRow(fields, updateFolder);
    case UpdateInfo::kSectionRegistry:
      return RunRegistryRow(fields);
    default:
      return false;
  }
}

}  // namespace

void OnUpgradeNow(UpdateInfo* info, int mode) {
  if (!info) return;
  const std::string updateFolder = UpdateFolderPath();
  const int sections[] = {UpdateInfo::kSectionFolder, UpdateInfo::kSectionFiles,
                          UpdateInfo::kSectionRegistry};
  Fields fields;
  for (int section : sections) {
    const std::size_t count = info->RowCount(section);
    for (std::size_t position = 0; position < count; ++position) {
      const std::string row = info->GetRow(section, position);
      if (row.empty()) continue;
      SplitRow(row, fields);
      Trace("OnUpgradeNow : %d %s\n", section, fields[0].c_str());
      if (RunRow(section, fields, updateFolder)) info->MarkRowDone(section, position);
    }
  }
  switch (mode) {
    case kModeProgram:
      WriteProgramVersion(info->m_strSection, info->m_strVersion);
      break;
    case kModeOption:
    case kModeOptionAndDataFile:
      WriteOptionVersion(info->m_strSection, info->m_strOptVersion);
      break;
    default:
      break;
  }
}
