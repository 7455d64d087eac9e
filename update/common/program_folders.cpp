/*
 * Cuts the executable's path at its last backslash and builds the update path on the result.
 */
#include "update/common/program_folders.h"

#include "platform/fs.h"
#include "platform/text.h"

std::string ProgramFolder() {
  const std::string program = platform::ExecutablePath();
  const std::size_t slash = platform::FindLastBackslash(program);
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

std::string UpdateFolderPath() {
  const std::string folder = ProgramFolder();
  // An empty folder would otherwise give "\Update\", at a drive's root.
  return folder.empty() ? std::string() : folder + "\\Update\\";
}
