#pragma once
// The PATCH row of [FILES]: a changed file made from the installed one and a
// patch the pass's archive brought (update/document/patch_release.h has the
// form), inside the pass's transaction.
#include <string>
#include <vector>

class InstallTransaction;
class PassFiles;
class UpdateInfo;

enum class PatchStep { Done, Failed, Skipped };

// Skipped when no archive of the pass brought the row's patch (the client took
// the full archive, or another release's). Otherwise the installed file must
// have the base's SHA-256, the patch is applied to a new file in the update
// folder, in bounded memory, whose SHA-256 must be the result's, and that file
// is put in place through the transaction; any failure is Failed, and the
// pass is played back like after any failed row.
PatchStep RunPatchRow(InstallTransaction& transaction, const std::vector<std::string>& fields,
                      const std::string& updateFolder, PassFiles& brought);

// Whether every PATCH row of archive number has its base installed: false
// with the first path that differs (the user changed it, or it is gone), so
// that the pass takes the full archive instead.
bool PatchBasesInstalled(const UpdateInfo& info, const std::string& number, std::string& changed);

// The lower-case hex SHA-256 of the file; empty when it cannot be read.
std::string FileSha256(const std::string& path);
