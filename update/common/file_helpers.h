#pragma once
// Folder and file helpers shared by the install runner and the download code.
// Paths are byte strings of the ANSI code page with '\\' separators. A path
// longer than the file calls take (platform::kLongestPath) makes a helper fail.
#include <string>

// Makes the folder and every missing folder above it. True when the path exists
// afterwards, as a folder or as a file. One trailing backslash is ignored.
bool MakeFolderPath(std::string path);

// Removes the folder with what lies in it. Files directly in it are deleted
// only when `deleteFiles` is set; sub-folders are walked with files kept, so a
// sub-folder that holds a file anywhere stays, and so does the folder. With
// files kept, the first file met ends the walk. Read-only marks of everything
// visited are cleared first. True when the folder itself was removed.
bool DeleteFolderTree(std::string path, bool deleteFiles);

// Renames or moves a file or folder; never replaces an existing target. A file
// can move to another volume, a folder cannot.
bool RenamePath(std::string oldPath, std::string newPath);

// Removes the folder with everything below it, files and sub-folders alike,
// read-only marks cleared. True when it is gone afterwards (or was never there).
bool RemoveFolderTree(std::string path);

// Removes the update folder whole: what a pass that did not end left there is
// never installed, and every pass starts without it. True when it is gone.
bool RemoveUpdateFolder();
