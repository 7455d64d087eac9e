#pragma once
// Small path helpers of the transaction and its playback. Paths are byte
// strings of the ANSI code page with '\\' separators.
#include <string>

bool PathExists(const std::string& path);

// The path without its last name; empty when it has no backslash.
std::string ParentOf(const std::string& path);

// The path without the backslashes it ends in.
std::string WithoutTrailingBackslashes(std::string path);

// Removes the file at path, read-only or not, so that another can take its place.
void ClearPath(const std::string& path);
