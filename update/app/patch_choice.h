#pragma once
// Which archive a program update downloads: the patch archive made for the
// installed release when the document has one and every file it patches is
// installed as that release shipped it; the full archive otherwise.
#include <string>

class UpdateInfo;

// Points the document's program archive (DOWNLOADURL and its signed hash) at
// the patch archive when it applies; says which in the outcome report.
void ChoosePatchArchive(UpdateInfo& info, const std::string& installedProgram);
