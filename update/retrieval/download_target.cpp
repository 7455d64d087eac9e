#include "update/retrieval/download_target.h"

#include "platform/unsafe_name.h"

namespace {

// The file name comes from the server's document. A name that is "." or "..",
// to Windows' eyes, or that holds a path separator or a drive or stream colon
// would leave the download folder; such a name is never opened.
bool StaysInFolder(const std::string& name) {
  if (name.find_first_of("\\:") != std::string::npos || platform::IsUnsafeName(name)) return false;
  std::string trimmed = name;  // Windows drops trailing dots and spaces of a name
  while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) trimmed.pop_back();
  return !(trimmed.empty() && !name.empty());
}

}  // namespace

DownloadTarget DownloadTargetFor(const std::string& folder, const std::string& url) {
  std::size_t slash = url.rfind('/');
  std::string name = slash == std::string::npos ? "SetupFile.exe" : url.substr(slash + 1);
  return DownloadTarget{folder + name, StaysInFolder(name)};
}

std::string PartialFolderFor(const std::string& downloadFolder) {
  std::string folder = downloadFolder;
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder + ".partial\\";
}
