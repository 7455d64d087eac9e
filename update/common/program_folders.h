#pragma once
// The running program's folder and the update folder beside it, as byte
// strings of the ANSI code page with '\\' separators.
#include <string>

// The folder of the running program, without a trailing backslash; empty when
// the program's own path has no backslash.
std::string ProgramFolder();

// The running program's folder followed by "\Update\": where the archives land
// and the install script takes its files from; empty when the program's folder is.
std::string UpdateFolderPath();
