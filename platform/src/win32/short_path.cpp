/*
 * Asks Windows for a path's short form and returns the path unchanged when that fails or does not
 * fit MAX_PATH.
 */
#include "platform/fs.h"
#include "win32/windows_support.h"

namespace platform {

std::string ShortPath(const std::string& path) {
  char buffer[MAX_PATH];
  const DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return path;
  return std::string(buffer, length);
}

}  // namespace platform
