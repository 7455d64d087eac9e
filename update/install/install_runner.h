#pragma once
// The install script runner: carries out the FOLDER, FILES and REGISTRY rows of
// a parsed update information document, marks the rows that succeeded done, and
// records the installed version.
#include <string>

#include "update/common/update_modes.h"
#include "update/install/split_row.h"

class InstallTransaction;
struct FileIdentity;
class PassFiles;
class UpdateInfo;

enum UpOperationKind {
  OpCopyFile,      // a source (with its identity), b destination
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

// One operation, made through the pass's transaction so that it can be played
// back; arguments it does not take are ignored. True on success. Registration
// is queued for the transaction's commit and counts as a success. A copy
// needs the identity its archive gave for the source.
bool UpOperation(InstallTransaction& transaction, int kind, std::string a, std::string b, std::string c,
                 const FileIdentity* identity = nullptr);

// Runs the whole script of the document through the transaction. Rows already
// done are skipped, so a second run in the same pass (the option and data
// file mode runs the script after each of its archives) tries only what
// failed. A COPY takes its source only from the files an archive of this pass
// brought (brought). True when no row failed: a row of a known keyword is
// done, or it is a COPY whose source no archive has brought (yet).
bool OnUpgradeNow(UpdateInfo* info, InstallTransaction& transaction, PassFiles& brought);

// Ends the pass's install after its last run. When that run left every row
// done, records the version the update mode installs (the program's in the
// program mode, the option data's in the two option modes, none for the data
// file alone) and commits, which runs the queued registrations; otherwise
// plays the whole pass back. A pass whose archives brought files of which no
// COPY row installed one installed nothing it was meant to: it is played back
// too. True when the update is installed.
bool FinishUpgrade(UpdateInfo* info, UpdateMode mode, InstallTransaction& transaction, bool complete,
                   const PassFiles& brought);
