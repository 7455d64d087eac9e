#pragma once
// The archives a pass fetches, and the fetch of one of them.
#include <string>
#include <vector>

#include "update/app/pass_control.h"
#include "update/common/update_modes.h"

class UpdateInfo;

struct ArchiveRef {
  std::string url;
  std::string signedSha256;
};

struct ArchivePlan {
  std::vector<ArchiveRef> archives;  // in the order they are fetched and unpacked
  // Why the mode's archives cannot be fetched (empty: they can).
  std::string refusal;
};

// The mode's archives: one for the program, the option data or the data file;
// both for option and data file, unless one address with one signed hash
// serves both (one archive, fetched and unpacked once). Two archives of one
// file name would overwrite each other in the update folder: refused.
ArchivePlan ArchivesOf(UpdateMode mode, const UpdateInfo& info);

// One download into the update folder, progress to the pass; the written
// file's path, or empty text after a failure or a cancel. An archive the build
// cannot trust is a failed download, and is not kept.
std::string DownloadArchive(PassControl& pass, const ArchiveRef& archive);

// Once every archive of the pass is whole, what the partial folder still holds
// belongs to no archive of this document (an older version's broken download).
void DropStaleParts();
