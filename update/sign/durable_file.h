#pragma once
// Output that reaches its served name whole or not at all: written under a
// name of its own beside it, flushed to the disk, renamed into place.
#include <cstdio>
#include <string>

// The whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// The name a file is written under before it is renamed to path.
std::string TemporaryName(const std::string& path);

// Flushes the open file to the disk and closes it; false if any step failed.
bool FlushAndClose(std::FILE* file);

// Writes bytes to TemporaryName(path), flushed and closed; false (and nothing
// left) on any failure.
bool WriteTemporary(const std::string& path, const std::string& bytes);

// Renames TemporaryName(path) to path, replacing it, and flushes the folder
// that holds the name.
bool PlaceTemporary(const std::string& path);
