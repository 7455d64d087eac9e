#pragma once
// Folder placeholders in install-script paths and string resources:
// "<WINDIR>", "<WINSYSDIR>", "<PROGRAMFILES>" and "<TARGETDIR>" (the folder of
// the running program). Their values are found once per process, at the first
// expansion; a value that could not be had is tried again at the next one.
// Safe to call from several threads at once.
#include <string>

// The text with every placeholder replaced (exact, case-sensitive, in the order
// above); then, when the leaf name is not empty, a backslash and the leaf name,
// which is not expanded itself.
std::string ExpandPlaceholders(const std::string& text, const std::string& leafName);

// ExpandPlaceholders of the program's string resource (empty when there is none).
std::string LoadExpandedString(unsigned id, const std::string& leafName);
