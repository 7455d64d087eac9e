/*
 * Puts Z: before a path that starts with a slash and turns each slash into a backslash: /a/b
 * becomes Z:\a\b, while a/b becomes a\b.
 */
#include "filecourier/windows_paths.h"

namespace tarvo_test {
std::string WindowsPathOf(const std::string& unixPath) {
  std::string path = unixPath;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}
}  // namespace tarvo_test
