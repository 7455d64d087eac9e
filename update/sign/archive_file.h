#pragma once
// What update-sign reads of an archive file: its SHA-256, in pieces, and the
// names of its entries, as the updater's ZIP reader gives them.
#include <string>
#include <vector>

// False when the file cannot be read (missing, a folder).
bool HashFile(const std::string& path, std::string& hex);

// The entries' names (ANSI, '\\' separators); false when the file is no ZIP
// archive the updater can open.
bool ArchiveEntryNames(const std::string& path, std::vector<std::string>& names);
