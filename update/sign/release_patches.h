#pragma once
// The per-release patch archives of a pack (the form is in
// update/document/patch_release.h): for each covered release, each file that
// differs from it travels as a patch against its copy there when the patch is
// much smaller, else whole.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "update/sign/release_union.h"

struct ReleasePatches {
  std::string number;   // n of PATCH_FROM_<n>
  std::string from;     // the release's version
  std::string archive;  // its file name in the output folder
  std::string sha256;
  std::uint64_t bytes = 0;
  std::size_t patched = 0;
  std::size_t whole = 0;
  std::string keys;  // the [Main] lines
  std::string rows;  // the [FILES] PATCH rows
};

// The row form of a relative UTF-8 path (as pack's COPY rows write it).
using RowPathFunction = std::function<bool(const std::string&, std::string&, std::string&)>;

// Writes each archive worth shipping (one patch at least) to its temporary
// name in output; the caller renames it into place before the document, or
// removes it. False with the reason on a failure (what was written is removed).
bool WriteReleasePatches(const std::vector<CoveredRelease>& covered, const std::string& newFolder,
                         const std::string& output, const std::string& baseUrl, const std::string& version,
                         std::uint64_t signedAt, const RowPathFunction& rowPath, std::vector<ReleasePatches>& written,
                         std::string& error);
