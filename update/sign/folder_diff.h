#pragma once
// What turns an old copy of a program's folder into the new one. Paths are
// relative, UTF-8, with '/' separators, and sorted; names that differ only in
// the case of ASCII letters are one name, as Windows treats them.
#include <string>
#include <vector>

struct FolderChanges {
  std::vector<std::string> createdFolders;  // parents first
  std::vector<std::string> removedFolders;  // the top-most ones that hold no file in the old copy
  std::vector<std::string> madeToRemove;    // removed ones that some covered release lacks: made first, so
                                            // that their DELETE row holds on every release
  std::vector<std::string> emptiedFolders;  // removed ones that held files: only their files can go
  std::vector<std::string> respelledFolders;  // new spellings of folders renamed only by case: kept as they were
  std::vector<std::string> removedFiles;    // also the old spelling of a file renamed by case
  std::vector<std::string> copiedFiles;     // changed and added files: what the archive holds
  std::vector<std::string> sameFiles;
};

// Compares the trees: sizes first, and the bytes only of files of equal size,
// streamed (a large unchanged file costs reading it, never memory). False with
// the reason for what the rows cannot express: a link or a special file, a
// file that becomes a folder or the reverse, two names that differ only in case.
bool CompareFolders(const std::string& oldFolder, const std::string& newFolder, FolderChanges& changes,
                    std::string& error);
