#pragma once
// update-sign pack: from an old and a new copy of the program's folder, the
// archive of what changed and a signed document whose rows turn the old
// folder into the new one.
#include <cstdint>
#include <ostream>
#include <string>

struct PackRequest {
  std::string oldFolder;
  std::string newFolder;
  std::string version;       // VERSION, compared as text with the installed one
  std::string baseUrl;       // where the archive is served; DOWNLOADURL = baseUrl/archive
  std::string output;        // folder that receives the archive and the document
  std::string privateKey;
  std::string section = "Main";  // the key/value section; the registry value is Ver<section>
  std::string registryRows;      // a file of [REGISTRY] rows, copied as written; empty: none
  std::string archive;           // the archive's file name; empty: update-<version>.zip
  std::string document = "UpdateInfo_279.php";
  std::uint64_t signedAt = 0;
  std::uint64_t now = 0;
};

int PackCommand(const PackRequest& request, std::ostream& out, std::ostream& err);
