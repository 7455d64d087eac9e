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
