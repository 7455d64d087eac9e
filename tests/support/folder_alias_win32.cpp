#include "support/folder_alias.h"

#include <windows.h>

#include <cstdlib>

#include "support/scratch.h"

namespace tarvo_test {

FolderAlias::FolderAlias() {
  const char* folder = std::getenv("TARVO_ALIAS_FOLDER");
  const char* drive = std::getenv("TARVO_ALIAS_DRIVE");
  if (!folder || !*folder || !drive || !*drive) return;
  RemoveTree(folder);
  if (!CreateDirectoryA(folder, nullptr)) return;
  // The drive must reach this very folder: a file made by one path is seen by the other.
  const std::string probe = std::string(folder) + "\\alias.probe";
  WriteFile(probe, "probe");
  const bool same = Exists(std::string(drive) + "\\alias.probe");
  DeleteFileA(probe.c_str());
  if (!same) return;
  folder_ = folder;
  path_ = drive;
  ownsFolder_ = true;
}

FolderAlias::FolderAlias(const std::string& folder) : folder_(folder) {}

FolderAlias::~FolderAlias() {
  if (ownsFolder_) RemoveTree(folder_);  // the fixture removes its drive
}

}  // namespace tarvo_test
