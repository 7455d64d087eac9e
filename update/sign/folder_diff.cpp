/*
 * Sorts the differences between two folder trees into the lists an update is built from.
 * CompareFolders has ReadTree load each tree into a map keyed by the lower-cased path, so that
 * entries meet whatever their case, while each Item keeps its real spelling for output and for
 * opening files. One pass over the new tree finds what was created, copied, respelled or left the
 * same; a second over the old tree finds what is gone. Anything the lists cannot express stops the
 * comparison with a reason.
 */
#include "update/sign/folder_diff.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

struct Item {
  std::string path;  // as spelled in this tree
  bool folder = false;
  std::uintmax_t size = 0;
};
using Tree = std::map<std::string, Item>;  // by the folded path

// Only ASCII letters change; the bytes of other UTF-8 characters fall outside A to Z and pass
// through.
std::string Folded(std::string path) {
  for (char& c : path) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return path;
}

// The calls that touch the disk report through failure instead of throwing. Any of them setting it
// ends the loop, and the check after the loop turns it into the message.
bool ReadTree(const std::string& root, Tree& tree, std::string& error) {
  std::error_code failure;
  if (!fs::is_directory(root, failure)) {
    error = root + " is no folder";
    return false;
  }
  fs::recursive_directory_iterator it(root, failure), end;
  for (; !failure && it != end; it.increment(failure)) {
    const fs::directory_entry& entry = *it;
    const std::string relative = fs::path(entry.path()).lexically_relative(root).generic_u8string();
    Item item;
    item.path = relative;
    // symlink_status looks at the link itself; status would follow it and show the target's type.
    const fs::file_status status = entry.symlink_status(failure);
    if (failure) break;
    if (fs::is_symlink(status) || (!fs::is_directory(status) && !fs::is_regular_file(status))) {
      error = entry.path().string() + " is a link or a special file; the rows carry plain files and folders only";
      return false;
    }
    item.folder = fs::is_directory(status);
    if (!item.folder) item.size = entry.file_size(failure);
    if (failure) break;
    // emplace refuses a key already present, so "Readme.txt" and "README.txt" in one tree end
    // here, and the message takes the first spelling from the map.
    if (!tree.emplace(Folded(relative), item).second) {
      error = root + " holds " + tree[Folded(relative)].path + " and " + relative +
              ", which are one name to Windows";
      return false;
    }
  }
  if (failure) {
    error = "cannot read " + root + ": " + failure.message();
    return false;
  }
  return true;
}

// The return value says whether both files could be read; the verdict is in same, which counts
// only when true is returned.
bool SameBytes(const fs::path& a, const fs::path& b, bool& same, std::string& error) {
  std::ifstream one(a, std::ios::binary), two(b, std::ios::binary);
  if (!one || !two) {
    error = "cannot read " + (!one ? a : b).string();
    return false;
  }
  std::vector<char> x(1 << 20), y(1 << 20);
  same = true;
  // Reads blocks of 1 MiB. The last, short read sets the end and fail bits, but its bytes are
  // still compared before the loop condition sees them.
  while (same && one && two) {
    one.read(x.data(), static_cast<std::streamsize>(x.size()));
    two.read(y.data(), static_cast<std::streamsize>(y.size()));
    same = one.gcount() == two.gcount() &&
           std::memcmp(x.data(), y.data(), static_cast<std::size_t>(one.gcount())) == 0;
  }
  if (one.bad() || two.bad()) {
    error = "cannot read " + a.string() + " or " + b.string();
    return false;
  }
  return true;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
std::string Name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The slash check keeps "data" from claiming "database/x"; a folder is not below itself.
bool Below(const std::string& folder, const std::string& path) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

bool CompareFolders(const std::string& oldFolder, const std::string& newFolder, FolderChanges& changes,
                    std::string& error) {
  // Starting from an empty result drops what the caller's object held; madeToRemove is not filled
  // here and stays empty.
  changes = FolderChanges();
  Tree before, after;
  if (!ReadTree(oldFolder, before, error) || !ReadTree(newFolder, after, error)) return false;
  for (const auto& [key, item] : after) {
    auto old = before.find(key);
    if (old == before.end()) {
      (item.folder ? changes.createdFolders : changes.copiedFiles).push_back(item.path);
      continue;
    }
    if (old->second.folder != item.folder) {
      error = item.path + " is a " + (item.folder ? "file" : "folder") + " in " + oldFolder + " and a " +
              (item.folder ? "folder" : "file") + " in " + newFolder + "; ship that change in two updates";
      return false;
    }
    // No row renames a folder: one renamed by case keeps its old spelling on Windows.
    if (item.folder) {
      if (old->second.path != item.path) changes.respelledFolders.push_back(item.path);
      continue;
    }
    // A file whose own name changed case is deleted and copied; one only below
    // a respelled folder is compared as any other.
    if (Name(old->second.path) != Name(item.path)) {
      changes.removedFiles.push_back(old->second.path);
      changes.copiedFiles.push_back(item.path);
      continue;
    }
    // Files of different size are settled without being opened; for equal sizes SameBytes
    // overwrites this first answer.
    bool same = old->second.size == item.size;
    if (same && !SameBytes(fs::path(oldFolder) / fs::u8path(old->second.path),
                           fs::path(newFolder) / fs::u8path(item.path), same, error))
      return false;
    (same ? changes.sameFiles : changes.copiedFiles).push_back(item.path);
  }
  std::vector<std::string> gone;
  for (const auto& [key, item] : before) {
    if (after.count(key)) continue;
    if (!item.folder) changes.removedFiles.push_back(item.path);
    else gone.push_back(item.path);
  }
  // Only the top-most vanished folder is listed. If a, a/b and a/b/f.txt are all gone, a/b is
  // skipped as lying inside a, and a goes to emptiedFolders because a file lies below it; f.txt is
  // already in removedFiles. Without that file, a would go to removedFolders.
  for (const std::string& folder : gone) {
    bool inside = false;
    for (const std::string& other : gone) inside = inside || Below(other, folder);
    if (inside) continue;
    bool holdsFiles = false;
    for (const auto& [key, item] : before) holdsFiles = holdsFiles || (!item.folder && Below(folder, item.path));
    (holdsFiles ? changes.emptiedFolders : changes.removedFolders).push_back(folder);
  }
  // The maps run in the order of the folded keys, so the lists are sorted again by real spelling.
  // A parent's path is a prefix of its children's and so sorts before them, which createdFolders
  // relies on.
  for (auto* list : {&changes.createdFolders, &changes.removedFolders, &changes.emptiedFolders,
                     &changes.respelledFolders, &changes.removedFiles, &changes.copiedFiles, &changes.sameFiles})
    std::sort(list->begin(), list->end());
  return true;
}
