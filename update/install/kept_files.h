#pragma once
// The files the updater leaves where it would have removed a folder, named
// for the outcome report, so that a person knows what stayed and where; and
// whether a backup to keep aside is kept there already.
#include <set>
#include <string>

// The first few files below folder, relative to it and joined by ", "
// ("notes.txt, sub\a.bmp, ..."); "(none that can be listed)" for none.
std::string KeptFiles(const std::string& folder);

// Whether two folders hold the same names with the same bytes, all the way
// down; the top-level names in leftOut are not looked at.
bool SameFiles(const std::string& a, const std::string& b, const std::set<std::string>& leftOut);

// The bytes of a small file (up to 4 KiB); empty when it cannot be read.
std::string SmallFileText(const std::string& path);
