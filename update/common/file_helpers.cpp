#include "update/common/file_helpers.h"

#include <vector>

#include "platform/fs.h"
#include "platform/text.h"
#include "update/common/program_folders.h"

namespace {

// What the file calls take: also the copies in the update folder, which are
// longer than their installed paths.
bool Fits(const std::string& path) { return path.size() <= platform::kLongestPath; }

// The one walk of both removals: files directly in the folder go when
// `filesHere` is set, files further down when `filesBelow` is; a file that
// must stay ends the walk. An entry whose path does not fit cannot be
// touched: it stays, and so does the folder. Read-only marks of everything
// visited are cleared, also of a file that is then kept.
bool RemoveTreeWalk(const std::string& path, bool filesHere, bool filesBelow) {
  // The search pattern "%s\*.*" must fit as well.
  if (path.empty() || !Fits(path + "\\*.*")) return false;
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(path, entries)) return false;
  for (const platform::FolderEntry& entry : entries) {
    const std::string entryPath = path + "\\" + entry.name;
    const bool reachable = Fits(entryPath);
    if (reachable && entry.readOnly) platform::SetReadOnly(entryPath, false);
    if (!entry.folder && !filesHere) return false;
    if (!reachable) continue;
    if (entry.folder) {
      RemoveTreeWalk(entryPath, filesBelow, filesBelow);
    } else {
      platform::RemoveFile(entryPath);
    }
  }
  if (platform::QueryPath(path).readOnly) platform::SetReadOnly(path, false);
  return platform::RemoveEmptyFolder(path);
}

}  // namespace

bool MakeFolderPath(std::string path) {
  if (path.empty()) return false;
  if (path.back() == '\\') path.pop_back();
  if (!Fits(path)) return false;
  if (platform::QueryPath(path).exists) return true;
  std::size_t slash = platform::FindLastBackslash(path);
  std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
  MakeFolderPath(parent);  // a parent that cannot be made fails the create below
  return platform::MakeFolder(path);
}

bool DeleteFolderTree(std::string path, bool deleteFiles) { return RemoveTreeWalk(path, deleteFiles, false); }

bool RenamePath(std::string oldPath, std::string newPath) {
  if (!Fits(oldPath) || !Fits(newPath)) return false;
  return platform::MovePath(oldPath, newPath);
}

bool RemoveFolderTree(std::string path) {
  if (!path.empty() && path.back() == '\\') path.pop_back();
  if (path.empty() || !Fits(path + "\\*.*")) return false;
  const platform::PathInfo info = platform::QueryPath(path);
  if (!info.exists) return true;
  if (!info.folder) return false;
  return RemoveTreeWalk(path, true, true) || !platform::QueryPath(path).exists;
}

bool RemoveUpdateFolder() {
  const std::string folder = UpdateFolderPath();
  return !folder.empty() && RemoveFolderTree(folder);
}
