#include "win32/long_path.h"

#include "win32/ansi_wide.h"

namespace platform {
namespace {

constexpr std::size_t kShortLimit = MAX_PATH - 12;  // CreateDirectoryA's limit

// Whether every name after the root is one the system keeps as it is written.
bool PlainNames(const std::string& path, std::size_t from) {
  std::size_t start = from;
  for (std::size_t i = from; i <= path.size(); ++i) {
    if (i < path.size() && path[i] == '/') return false;
    if (i < path.size() && path[i] != '\\') continue;
    const std::string name = path.substr(start, i - start);
    if (name == "." || name == ".." || (!name.empty() && (name.back() == '.' || name.back() == ' '))) return false;
    start = i + 1;
  }
  return true;
}

// Runs of backslashes after the root as one, as the system reads them.
std::string OneBackslashEach(const std::string& path, std::size_t from) {
  std::string out = path.substr(0, from);
  for (std::size_t i = from; i < path.size(); ++i) {
    if (path[i] == '\\' && !out.empty() && out.back() == '\\') continue;
    out += path[i];
  }
  return out;
}

}  // namespace

std::wstring LongForm(const std::string& path) {
  if (path.size() < kShortLimit) return std::wstring();
  const bool drive = path.size() > 3 && path[1] == ':' && path[2] == '\\' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  const bool unc = path.compare(0, 2, "\\\\") == 0 && path.size() > 2 && path[2] != '?' && path[2] != '.';
  if (!drive && !unc) return std::wstring();
  const std::size_t from = drive ? 3 : 2;
  if (!PlainNames(path, from)) return std::wstring();
  const std::wstring wide = AnsiToWide(OneBackslashEach(path, from));
  if (wide.empty()) return std::wstring();
  return drive ? L"\\\\?\\" + wide : L"\\\\?\\UNC\\" + wide.substr(2);
}

std::string WideToAnsi(const std::wstring& text) {
  if (text.empty()) return std::string();
  BOOL lost = FALSE;
  const int count = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, &lost);
  if (count <= 0 || lost) return std::string();
  std::string out(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], count, nullptr, nullptr);
  return out;
}

}  // namespace platform
