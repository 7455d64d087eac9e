/*
 * Splits, trims and clears paths for the install code, treating them as plain bytes apart from the
 * backslash search.
 */
#include "update/install/install_paths.h"

#include "platform/fs.h"
#include "platform/text.h"

bool PathExists(const std::string& path) { return platform::QueryPath(path).exists; }

std::string ParentOf(const std::string& path) {
  const std::size_t slash = platform::FindLastBackslash(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string WithoutTrailingBackslashes(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

void ClearPath(const std::string& path) {
  if (!PathExists(path)) return;
  // Windows refuses to delete a read-only file, so the attribute goes first. The outcome is not
  // reported to the caller.
  platform::SetAttribute(path, platform::FileAttribute::Normal);
  platform::RemoveFile(path);
}
