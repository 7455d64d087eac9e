#pragma once
// The SHA-256 of an archive file, read in pieces.
#include <string>

// False when the file cannot be read (missing, a folder).
bool HashFile(const std::string& path, std::string& hex);
