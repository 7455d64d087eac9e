#include "support/folder_alias.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "support/scratch.h"

namespace tarvo_test {
namespace {

// A symbolic link beside the folder; empty when it cannot be made.
std::string LinkTo(const std::string& folder) {
  const std::string link = folder + ".alias";
  ::unlink(ToNative(link).c_str());  // one left by an earlier run
  return ::symlink(ToNative(folder).c_str(), ToNative(link).c_str()) == 0 ? link : std::string();
}

}  // namespace

FolderAlias::FolderAlias() {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "tarvo-alias-XXXXXX").string();
  if (!::mkdtemp(&pattern[0])) return;
  folder_ = FromNative(pattern);
  ownsFolder_ = true;
  path_ = LinkTo(folder_);
}

FolderAlias::FolderAlias(const std::string& folder) : folder_(folder), path_(LinkTo(folder)) {}

FolderAlias::~FolderAlias() {
  if (!path_.empty()) ::unlink(ToNative(path_).c_str());
  if (ownsFolder_) RemoveTree(folder_);
}

}  // namespace tarvo_test
