#pragma once
// A folder with a second path to it: under Wine a drive letter of its own (the
// CTest fixture drive_alias maps one, as a mapped drive or `subst` does on
// Windows), natively a symbolic link. Removed with the object.
#include <string>

namespace tarvo_test {

class FolderAlias {
 public:
  // An empty folder with a second path: under Wine the fixture's folder
  // ($TARVO_ALIAS_FOLDER, emptied here) and drive ($TARVO_ALIAS_DRIVE);
  // natively a new folder and a link to it.
  FolderAlias();
  // Natively, a link to an existing folder; under Wine, none (Path() empty).
  explicit FolderAlias(const std::string& folder);
  ~FolderAlias();
  FolderAlias(const FolderAlias&) = delete;
  FolderAlias& operator=(const FolderAlias&) = delete;

  // The folder by its own path, and the second path ("T:" or the link), both
  // without a trailing backslash; empty when none could be made.
  const std::string& Folder() const { return folder_; }
  const std::string& Path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
  bool ownsFolder_ = false;
};

}  // namespace tarvo_test
