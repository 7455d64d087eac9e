#pragma once
// Unpacking one downloaded archive into its own folder.
#include <string>

#include "update/app/pass_control.h"

class PassFiles;

// Extracts every entry into the archive's folder, notes each in brought and
// deletes the archive; true when all came out. Stops at the first entry that
// fails, and between entries once the pass is cancelled. An empty path is a
// download that failed.
bool UnpackArchive(PassControl& pass, const std::string& path, PassFiles& brought);
