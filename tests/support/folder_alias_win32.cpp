#include "support/folder_alias.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "platform/fs.h"
#include "support/scratch.h"

namespace tarvo_test {
namespace {

// The fixture's marker: a folder without it is never emptied here.
const char kMarker[] = ".drive_alias";

// "X:\" and at least one folder below it.
bool IsFolderBelowADrive(const std::string& path) {
  return path.size() > 3 && path[1] == ':' && path[2] == '\\' &&
         path.find_first_not_of('\\', 3) != std::string::npos;
}

// Everything in the folder but the marker.
void Empty(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) return;
  for (const platform::FolderEntry& entry : entries) {
    if (entry.name != kMarker) RemoveTree(folder + "\\" + entry.name);
  }
}

}  // namespace

FolderAlias::FolderAlias() {
  const char* folder = std::getenv("TARVO_ALIAS_FOLDER");
  const char* drive = std::getenv("TARVO_ALIAS_DRIVE");
  if (!folder || !drive || !IsFolderBelowADrive(folder) || std::string(drive).size() != 2) return;
  // The folder is the fixture's, and the drive reaches this very folder.
  if (!Exists(std::string(folder) + "\\" + kMarker) || !Exists(std::string(drive) + "\\" + kMarker)) return;
  folder_ = folder;
  path_ = drive;
  ownsFolder_ = true;
  Empty(folder_);
}

FolderAlias::FolderAlias(const std::string& folder) : folder_(folder) {}

FolderAlias::~FolderAlias() {
  if (ownsFolder_) Empty(folder_);
}

}  // namespace tarvo_test
