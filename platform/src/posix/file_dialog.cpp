#include "platform/file_dialog.h"

#include <cstdlib>

namespace platform {

// No dialog without a desktop: the choice comes from a setting.
bool ChooseFileToOpen(WindowHandle, const std::string&, std::string& path, std::string& name) {
  const char* choice = std::getenv("TARVO_OPEN_FILE_CHOICE");
  if (!choice || !*choice) return false;
  std::string chosen = choice;
  if (chosen.size() >= 260) return false;
  for (char& c : chosen)
    if (c == '/') c = '\\';
  const std::size_t slash = chosen.rfind('\\');
  std::string bare = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
  if (bare.size() >= 256) return false;
  path = chosen;
  name = bare;
  return true;
}

}  // namespace platform
