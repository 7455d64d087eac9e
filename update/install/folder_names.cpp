/*
 * Answers whether a path exists and is a folder from cached folder listings, read on the first
 * query that needs them. Query goes through ListingOf and falls back to the system when there is
 * no listing; Made and Removed edit the cached names, so they must be told of changes or later
 * answers go stale.
 */
#include "update/install/folder_names.h"

#include <vector>

#include "platform/text.h"
#include "update/install/pass_files.h"

FolderNames::Listing* FolderNames::ListingOf(const std::string& path, std::string& name) {
  const std::size_t slash = platform::FindLastBackslash(path);
  if (slash == std::string::npos || slash == 0 || slash + 1 >= path.size()) return nullptr;
  name = FoldedPath(path.substr(slash + 1));
  Listing& listing = m_folders[FoldedPath(path.substr(0, slash))];
  if (listing.listed) return &listing;
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(path.substr(0, slash), entries)) {
    // Takes out the entry the lookup above just created, so that Made and Removed find only
    // folders that were really listed; the next query tries again.
    m_folders.erase(FoldedPath(path.substr(0, slash)));
    return nullptr;
  }
  for (const platform::FolderEntry& entry : entries) listing.names[FoldedPath(entry.name)] = entry.folder;
  listing.listed = true;
  return &listing;
}

platform::PathInfo FolderNames::Query(const std::string& path) {
  std::string name;
  Listing* listing = ListingOf(path, name);
  if (!listing) return platform::QueryPath(path);
  platform::PathInfo info;
  const auto found = listing->names.find(name);
  if (found == listing->names.end()) return info;
  info.exists = true;
  info.folder = found->second;
  return info;
}

void FolderNames::Made(const std::string& path, bool folder) {
  if (folder) {
    // A folder just made holds nothing.
    Listing& made = m_folders[FoldedPath(path)];
    made.listed = true;
    // Drops names left from an earlier folder at the same path.
    made.names.clear();
  }
  const std::size_t slash = platform::FindLastBackslash(path);
  if (slash == std::string::npos) return;
  const auto listing = m_folders.find(FoldedPath(path.substr(0, slash)));
  // A parent not listed yet needs no entry: its later reading will find the name.
  if (listing != m_folders.end()) listing->second.names[FoldedPath(path.substr(slash + 1))] = folder;
}

void FolderNames::Removed(const std::string& path) {
  const std::size_t slash = platform::FindLastBackslash(path);
  if (slash == std::string::npos) return;
  const auto listing = m_folders.find(FoldedPath(path.substr(0, slash)));
  if (listing != m_folders.end()) listing->second.names.erase(FoldedPath(path.substr(slash + 1)));
}
