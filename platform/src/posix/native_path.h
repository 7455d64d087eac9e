#pragma once
// The programs' paths ('\\' separators) and the system's ('/').
#include <string>

namespace platform {

inline std::string ToNative(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

inline std::string FromNative(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace platform
