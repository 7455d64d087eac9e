#pragma once
// Binary patches in the document. Updaters from before them take the full
// archive and ignore all of this: the keys are unknown to them, and so is the
// PATCH row keyword, which their runner passes over.
//
//   [Main]
//   PATCH_FROM_1=1.0                        the installed version archive 1 is for
//   PATCH_URL_1=http://h/update-1.3-from-1.0.zip
//   PATCH_URL_1_SHA256=<hex>
//   [FILES]
//   PATCH=1,<TARGETDIR>,core.dll,<base SHA-256>,<result SHA-256>,<result bytes>
//
// Archive n holds each patch as ".patches/<n>/<path>" and, whole, the changed
// files not worth a patch (their COPY rows take them); files the same as in
// that release are not in it, and their COPY rows find no source.
#include <cstdint>
#include <string>
#include <vector>

class UpdateInfo;

struct PatchArchive {
  std::string number;  // n of the keys and the rows
  std::string url;
  std::string sha256;
};

struct PatchRow {
  std::string number;
  std::string folder;  // the row's folder, placeholders unexpanded
  std::string path;    // relative, '\\' separators
  std::string baseSha256;
  std::string resultSha256;
  std::uint64_t resultSize = 0;
};

// The patch archive for the installed program version; false when there is
// none, or its keys are incomplete.
bool FindPatchArchive(const UpdateInfo& info, const std::string& installed, PatchArchive& archive);

// The fields of a PATCH row (as SplitRow gives them); false when malformed.
bool ReadPatchRow(const std::vector<std::string>& fields, PatchRow& row);

// The patch's entry in its archive, with '\\' separators (the row's form).
std::string PatchEntry(const std::string& number, const std::string& path);

// The rows of the document's [FILES] section that are PATCH rows of archive n.
std::vector<PatchRow> PatchRowsOf(const UpdateInfo& info, const std::string& number);
