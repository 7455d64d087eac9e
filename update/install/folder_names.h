#pragma once
// The names the folders of a pass hold, each folder read once. Under Wine a
// lookup of a name that is not there reads the whole folder to find it in
// another case, so a pass of a thousand new files into one folder read it
// thousands of times; this reads it once and keeps the names up to date with
// what the caller tells it it changed.
//
// A name that someone else made after the reading shows as absent. The pass
// only ever moves onto a name it found absent, and a move never replaces, so
// such a name fails that step instead of being overwritten. (A copy replaces:
// the names it makes are asked of the system.)
#include <map>
#include <string>

#include "platform/fs.h"

class FolderNames {
 public:
  // What QueryPath says of path (read-only left unknown); from its folder's
  // listing when the folder can be listed, else from the system.
  platform::PathInfo Query(const std::string& path);
  // The caller made or removed path; a folder made is empty (the caller may
  // say so just before it makes it, when nothing goes in before).
  void Made(const std::string& path, bool folder);
  void Removed(const std::string& path);
  // Forgets every listing (after a change the caller does not follow name by name).
  void Forget() { m_folders.clear(); }

 private:
  struct Listing {
    bool listed = false;
    std::map<std::string, bool> names;  // by FoldedPath of the name: whether it is a folder
  };
  // The listing of path's folder and the folded name in it; null when it cannot be had.
  Listing* ListingOf(const std::string& path, std::string& name);

  std::map<std::string, Listing> m_folders;  // by FoldedPath of the folder
};
