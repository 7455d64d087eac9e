/*
 * Merges the differences between several releases and one new folder into a single set of changes.
 * CompareReleases stores each release's own comparison in it, gathers the paths in sets, and
 * writes them out sorted and without duplicates. LowestVersion works on the same list but needs no
 * comparison first.
 */
#include "update/sign/release_union.h"

#include <algorithm>
#include <set>

namespace {

void Merge(const std::vector<std::string>& from, std::set<std::string>& into) { into.insert(from.begin(), from.end()); }

std::vector<std::string> Listed(const std::set<std::string>& items) {
  return std::vector<std::string>(items.begin(), items.end());
}

}  // namespace

bool CompareReleases(std::vector<CoveredRelease>& releases, const std::string& newFolder, FolderChanges& merged,
                     std::string& error) {
  std::set<std::string> created, removed, emptied, respelled, removedFiles, copied;
  for (CoveredRelease& release : releases) {
    // A failure leaves merged untouched, though the releases compared before it keep their
    // changes.
    if (!CompareFolders(release.folder, newFolder, release.changes, error)) return false;
    const FolderChanges& c = release.changes;
    Merge(c.createdFolders, created);
    Merge(c.removedFolders, removed);
    Merge(c.emptiedFolders, emptied);
    Merge(c.respelledFolders, respelled);
    Merge(c.removedFiles, removedFiles);
    Merge(c.copiedFiles, copied);
  }
  // The top-most gone folders are those of the new tree's gaps, the same in
  // every release; only whether they hold files differs.
  for (const std::string& folder : emptied) removed.erase(folder);
  merged = FolderChanges();
  for (const std::string& folder : removed) {
    for (const CoveredRelease& release : releases) {
      const std::vector<std::string>& gone = release.changes.removedFolders;
      // A folder that some release does not list as removed goes into madeToRemove as well as
      // removedFolders; the break keeps it from being listed twice.
      if (std::find(gone.begin(), gone.end(), folder) == gone.end()) {
        merged.madeToRemove.push_back(folder);
        break;
      }
    }
  }
  merged.createdFolders = Listed(created);
  merged.removedFolders = Listed(removed);
  merged.emptiedFolders = Listed(emptied);
  merged.respelledFolders = Listed(respelled);
  merged.removedFiles = Listed(removedFiles);
  merged.copiedFiles = Listed(copied);
  // Unchanged: in the new folder and the same in every release.
  if (!releases.empty()) {
    // The first release's list is enough, as a file unchanged in every release must be in it. One
    // that is the same there but differs in the second release is in copied and drops out.
    for (const std::string& file : releases.front().changes.sameFiles) {
      if (!copied.count(file)) merged.sameFiles.push_back(file);
    }
  }
  return true;
}

std::string LowestVersion(const std::vector<CoveredRelease>& releases) {
  std::string lowest;
  for (std::size_t i = 0; i < releases.size(); ++i) {
    if (releases[i].version.empty()) return std::string();
    // The i == 0 test is needed because no text sorts before the empty start value. As text,
    // "1.10" comes before "1.9".
    if (i == 0 || releases[i].version < lowest) lowest = releases[i].version;
  }
  return lowest;
}
