#include "update/install/pass_folder.h"

#include <vector>

#include "platform/fs.h"
#include "update/common/file_helpers.h"
#include "update/install/install_paths.h"

void RemoveBackup(const std::string& folder) { ::DeleteFolderTree(folder, true); }

void ClearPass(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) return;
  for (const platform::FolderEntry& entry : entries) {
    if (entry.name == kSettleName) continue;
    if (entry.folder) {
      ::DeleteFolderTree(folder + entry.name, true);
    } else {
      ClearPath(folder + entry.name);
    }
  }
}
