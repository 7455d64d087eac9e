#include "platform/resources.h"

#include "common/registered_strings.h"

namespace platform {

// Gives the text the lookup filled in, or an empty one.
std::string LoadResourceString(unsigned id) {
  std::string text;
  FindRegisteredString(id, text);
  return text;
}

}  // namespace platform
