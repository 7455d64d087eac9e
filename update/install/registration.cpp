#include "update/install/registration.h"

#include "platform/fs.h"
#include "platform/process.h"

// The tool runs on its own; whether it could start or register is not looked at.
void StartRegistration(bool unregister, const std::string& path) {
  std::string target = platform::ShortPath(path);
  // Without a short form a path may keep its blanks, which would split it into
  // several words of the tool's command line.
  if (target.find_first_of(" \t") != std::string::npos) target = "\"" + target + "\"";
  platform::StartHiddenProgram("regsvr32", (unregister ? "/u /s " : "/s ") + target);
}
