#pragma once
// What brings each of several older copies of a program's folder to the new
// one: the rows of one update that every covered release can take.
#include <string>
#include <vector>

#include "update/sign/folder_diff.h"

struct CoveredRelease {
  std::string folder;
  std::string version;  // empty: a single release packed without its version
  FolderChanges changes;  // from this release to the new folder
};

// Compares each release with the new folder and merges what they need: every
// file that differs from any release is copied, every file gone since any is
// deleted, every folder new to any is made. A gone folder is removed only when
// it holds no file in any release (a folder DELETE row fails on files, and
// folder rows run first); otherwise it is an emptied one. False with the
// reason when a comparison fails.
bool CompareReleases(std::vector<CoveredRelease>& releases, const std::string& newFolder, FolderChanges& merged,
                     std::string& error);

// The covered version that sorts first (as the updater compares versions: as
// text); empty when one is unknown.
std::string LowestVersion(const std::vector<CoveredRelease>& releases);
