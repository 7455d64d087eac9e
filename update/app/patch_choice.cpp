#include "update/app/patch_choice.h"

#include "update/common/pass_outcome.h"
#include "update/document/patch_release.h"
#include "update/document/update_info.h"
#include "update/install/patch_row.h"

void ChoosePatchArchive(UpdateInfo& info, const std::string& installedProgram) {
  PatchArchive archive;
  if (!FindPatchArchive(info, installedProgram, archive)) return;
  std::string changed;
  // A changed base cannot be patched: its file comes whole, with the rest.
  if (!PatchBasesInstalled(info, archive.number, changed)) {
    NoteOutcome("patches", changed + " is not as release " + installedProgram + " shipped it; the full archive");
    return;
  }
  NoteOutcome("patches", "the patch archive for " + installedProgram + ": " + archive.url);
  info.m_strDownloadUrl = archive.url;
  info.m_strDownloadUrlSha256 = archive.sha256;
}
