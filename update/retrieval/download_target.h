#pragma once
// Where a file-mode transfer writes: the last segment of its address in the
// download folder ("SetupFile.exe" for an address without "/").
#include <string>

struct DownloadTarget {
  std::string path;
  // False for a name that would leave the folder or mean a device; such a
  // path is never touched.
  bool safe = true;
};

DownloadTarget DownloadTargetFor(const std::string& folder, const std::string& url);

// Where file transfers with a signed hash keep what a broken transfer left:
// beside the download folder ("...\Update\" gives "...\Update.partial\"), so
// that emptying the download folder never removes it, and nothing but the
// downloader reads it, by its signed hash, before it is placed.
std::string PartialFolderFor(const std::string& downloadFolder);

