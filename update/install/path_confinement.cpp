#include "update/install/path_confinement.h"

#include "platform/text.h"
#include "update/install/pass_files.h"

namespace {

// One name of a path below a root: no way up or aside ("..", a name of dots
// and blanks, a drive's or a stream's ':'), no character the system would
// read as a separator or a wildcard, no control character.
bool IsPlainComponent(const std::string& name) {
  if (name.empty() || name.find_first_not_of(". ") == std::string::npos) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (platform::IsLeadByte(c) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (c < 0x20 || std::string(":/*?\"<>|").find(static_cast<char>(c)) != std::string::npos) return false;
  }
  return true;
}

// Whether root ends at a character of its own in path, not inside one.
bool EndsOnCharacter(const std::string& path, std::size_t rootSize) {
  for (std::size_t i = 0; i < rootSize; ++i) {
    if (platform::IsLeadByte(static_cast<unsigned char>(path[i]))) ++i;
    if (i >= rootSize) return false;
  }
  return true;
}

}  // namespace

bool IsBelow(const std::string& path, std::string root) {
  while (!root.empty() && root.back() == '\\') root.pop_back();
  if (root.empty() || path.size() <= root.size() + 1 || path[root.size()] != '\\') return false;
  if (!EndsOnCharacter(path, root.size())) return false;
  if (FoldedPath(path.substr(0, root.size())) != FoldedPath(root)) return false;
  std::size_t start = root.size() + 1;
  for (std::size_t i = start; i <= path.size(); ++i) {
    if (i < path.size() && platform::IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (i == path.size() || path[i] == '\\') {
      if (!IsPlainComponent(path.substr(start, i - start))) return false;
      start = i + 1;
    }
  }
  return true;
}

bool IsReachable(const std::string& path, const std::vector<std::string>& roots, std::size_t limit) {
  if (path.size() >= limit || path.find('\0') != std::string::npos) return false;
  for (const std::string& root : roots) {
    if (IsBelow(path, root)) return true;
  }
  return false;
}
