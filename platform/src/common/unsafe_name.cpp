#include "platform/unsafe_name.h"

namespace platform {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The superscript digits 1 to 3 in code page 949.
bool IsSuperscriptDigit(const std::string& tail) {
  return tail.size() == 2 && static_cast<unsigned char>(tail[0]) == 0xA9 &&
         static_cast<unsigned char>(tail[1]) >= 0xF6 && static_cast<unsigned char>(tail[1]) <= 0xF8;
}

bool IsDeviceName(std::string base) {
  // Windows drops trailing dots and spaces, so "CON " is CON too.
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  for (char& c : base) c = Upper(c);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$") {
    return true;
  }
  if (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0) return false;
  const std::string tail = base.substr(3);
  return (tail.size() == 1 && tail[0] >= '0' && tail[0] <= '9') || IsSuperscriptDigit(tail);
}

}  // namespace

bool IsUnsafeName(const std::string& name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  // The device is named by the part before the first dot: "NUL.txt" is NUL.
  return IsDeviceName(name.substr(0, name.find('.')));
}

}  // namespace platform
