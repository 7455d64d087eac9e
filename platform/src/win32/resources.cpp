#include "platform/resources.h"

#include <vector>

#include "common/registered_strings.h"
#include "win32/windows_support.h"

namespace platform {

std::string LoadResourceString(unsigned id) {
  HINSTANCE module = GetModuleHandleA(nullptr);
  // A table string holds at most 65535 UTF-16 units, up to two ANSI bytes each.
  for (int size = 1024; size <= 131072; size *= 4) {
    std::vector<char> buffer(static_cast<std::size_t>(size));
    int length = LoadStringA(module, id, buffer.data(), size);
    if (length <= 0) break;
    if (length < size - 1) return std::string(buffer.data(), static_cast<std::size_t>(length));
  }
  std::string text;
  FindRegisteredString(id, text);
  return text;
}

}  // namespace platform
