#pragma once
// update-sign pack: from older copies of the program's folder and the new one,
// the archive of what changed and a signed document whose rows turn each older
// folder into the new one.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct PackRequest {
  std::vector<std::string> oldFolders;   // the releases covered
  std::vector<std::string> oldVersions;  // their versions, in the same order; empty with one folder: unknown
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
