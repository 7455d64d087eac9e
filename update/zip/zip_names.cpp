#include "update/zip/zip_names.h"

#include <vector>

#include "platform/text.h"
#include "platform/unsafe_name.h"

std::string ZipNameToAnsi(const std::string& stored, bool utf8) {
  std::string name = utf8 ? platform::Utf8ToAnsi(stored) : platform::OemTextToAnsi(stored);
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (platform::IsLeadByte(c) && i + 1 < name.size()) {
      ++i;  // a trail byte is never a separator
    } else if (c == '/') {
      name[i] = '\\';
    }
  }
  return name;
}

namespace {

// The segments between backslashes, walking characters so that a trail byte
// never splits a name.
std::vector<std::string> SplitSegments(const std::string& path) {
  std::vector<std::string> segments(1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (platform::IsLeadByte(c) && i + 1 < path.size()) {
      segments.back() += path[i];
      segments.back() += path[++i];
    } else if (c == '\\') {
      segments.emplace_back();
    } else {
      segments.back() += path[i];
    }
  }
  return segments;
}

// Windows drops trailing dots and spaces of a segment, so ".. " or "..." could
// act as ".." there; a segment of only dots and spaces is refused unless it is ".".
bool ClimbsOut(const std::string& segment) {
  if (segment == ".") return false;
  for (char c : segment) {
    if (c != '.' && c != ' ') return false;
  }
  return true;
}

}  // namespace

bool SafeRelativeName(const std::string& name, std::string& relative) {
  relative.clear();
  std::size_t start = 0;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    start = 2;
  }
  for (const std::string& segment : SplitSegments(name.substr(start))) {
    if (segment.empty() || segment == ".") continue;
    if (ClimbsOut(segment) || platform::IsUnsafeName(segment)) {
      relative.clear();
      return false;
    }
    if (!relative.empty()) relative += '\\';
    relative += segment;
  }
  return true;
}

bool NamesFit(const std::string& relative) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < relative.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(relative[i]);
    if (c == '\\') {
      length = 0;
      continue;
    }
    const std::size_t bytes = platform::IsLeadByte(c) && i + 1 < relative.size() ? 2 : 1;
    i += bytes - 1;
    length += bytes;
    if (length > kMaxNameBytes) return false;
  }
  return true;
}
