#include "update/common/file_helpers.h"

#include <vector>

#include "platform/fs.h"
#include "platform/text.h"
#include "update/common/program_folders.h"

namespace {

// The programs' path buffers hold 260 bytes with the terminating zero.
constexpr std::size_t kMaxPath = 260;

bool Fits(const std::string& path) { return path.size() < kMaxPath; }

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

bool DeleteFolderTree(std::string path, bool deleteFiles) {
  // The search pattern "%s\*.*" must fit as well.
  if (path.empty() || !Fits(path + "\\*.*")) return false;
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(path, entries)) return false;
  for (const platform::FolderEntry& entry : entries) {
    std::string entryPath = path + "\\" + entry.name;
    // An entry whose path does not fit cannot be touched: it stays, and so
    // does the folder.
    bool reachable = Fits(entryPath);
    // Also a file that is then kept loses its read-only mark.
    if (reachable && entry.readOnly) platform::SetReadOnly(entryPath, false);
    if (!entry.folder && !deleteFiles) return false;
    if (!reachable) continue;
    if (entry.folder) {
      DeleteFolderTree(entryPath, false);
    } else {
      platform::RemoveFile(entryPath);
    }
  }
  if (platform::QueryPath(path).readOnly) platform::SetReadOnly(path, false);
  return platform::RemoveEmptyFolder(path);
}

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
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(path, entries)) return false;
  for (const platform::FolderEntry& entry : entries) {
    const std::string entryPath = path + "\\" + entry.name;
    if (!Fits(entryPath)) continue;  // cannot be touched; the folder stays
    if (entry.readOnly) platform::SetReadOnly(entryPath, false);
    if (entry.folder) {
      RemoveFolderTree(entryPath);
    } else {
      platform::RemoveFile(entryPath);
    }
  }
  if (platform::QueryPath(path).readOnly) platform::SetReadOnly(path, false);
  return platform::RemoveEmptyFolder(path) || !platform::QueryPath(path).exists;
}

bool RemoveUpdateFolder() {
  const std::string folder = UpdateFolderPath();
  return !folder.empty() && RemoveFolderTree(folder);
}
