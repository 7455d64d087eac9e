#include "filecourier/free_name.h"

#include <cstdio>
#include <string>

#include "platform/fs.h"
#include "platform/text.h"

bool FreeNameBeside(const char* path, char (&out)[kPathBytes]) {
  const std::string whole = path;
  const std::size_t slash = platform::FindLastBackslash(whole);
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A dot that begins the name (".profile") starts no extension. CP949 trail
  // bytes are never '.', so a byte search finds the right one.
  std::size_t dot = whole.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) dot = whole.size();
  const std::string stem = whole.substr(0, dot), extension = whole.substr(dot);
  for (int n = 1; n <= 9999; ++n) {
    const int length = std::snprintf(out, sizeof out, "%s (%d)%s", stem.c_str(), n, extension.c_str());
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof out) break;
    if (!platform::QueryPath(out).exists) return true;
  }
  out[0] = '\0';
  return false;
}
