#include "platform/text.h"

namespace platform {

std::size_t FindLastBackslash(const std::string& text) {
  std::size_t found = std::string::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(c) && i + 1 < text.size()) {
      ++i;  // the trail byte belongs to this character
    } else if (c == '\\') {
      found = i;
    }
  }
  return found;
}

}  // namespace platform
