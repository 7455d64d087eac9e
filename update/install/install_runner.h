#pragma once
// The install script runner: carries out the FOLDER, FILES and REGISTRY rows of
// a parsed update information document, marks the rows that succeeded done, and
// records the installed version.
#include <string>

#include "update/install/split_row.h"

class UpdateInfo;

enum UpOperationKind {
  OpCopyFile,      // a source, b destination
  OpDeleteFile,    // a path
  OpRegister,      // a path
  OpUnregister,    // a path
  OpMakeFolder,    // a path
  OpDeleteFolder,  // a path (only a tree without files goes)
  OpRename,        // a old path, b new path
  OpAddKey,        // a key text
  OpDeleteKey,     // a key text
  OpAddValue,      // a key text, b value name, c data
  OpDeleteValue,   // a key text, b value name
};

// One operation; arguments it does not take are ignored. True on success.
bool UpOperation(int kind, std::string a, std::string b, std::string c);

// Runs the whole script of the document for the update mode (update_modes.h).
// Rows already done are skipped, so a second run in the same pass tries only
// what failed.
void OnUpgradeNow(UpdateInfo* info, int mode);
