#include <string>

#include "platform/fs.h"
#include "platform/process.h"
#include "platform/text.h"
#include "update/common/file_helpers.h"
#include "update/common/trace.h"
#include "update/install/install_runner.h"
#include "update/install/registry_key.h"

namespace {

bool CopyOver(const std::string& source, const std::string& destination) {
  platform::SetAttribute(destination, platform::FileAttribute::Temporary);
  const std::size_t slash = platform::FindLastBackslash(destination);
  MakeFolderPath(slash == std::string::npos ? std::string() : destination.substr(0, slash));
  return platform::CopyFileOver(source, destination);
}

bool DeleteOneFile(const std::string& path) {
  platform::SetAttribute(path, platform::FileAttribute::Temporary);
  return platform::RemoveFile(path) != platform::RemoveResult::Failed;
}

// The tool runs on its own; whether it could start or register is not looked at.
void StartRegistration(const char* switches, const std::string& path) {
  std::string target = platform::ShortPath(path);
  // Without a short form a path may keep its blanks, which would split it into
  // several words of the tool's command line.
  if (target.find_first_of(" \t") != std::string::npos) target = "\"" + target + "\"";
  platform::StartHiddenProgram("regsvr32", switches + target);
}

bool Run(int kind, const std::string& a, const std::string& b, const std::string& c) {
  switch (kind) {
    case OpCopyFile:
      return CopyOver(a, b);
    case OpDeleteFile:
      return DeleteOneFile(a);
    case OpRegister:
      StartRegistration("/s ", a);
      return true;
    case OpUnregister:
      StartRegistration("/u /s ", a);
      return true;
    case OpMakeFolder:
      return MakeFolderPath(a);
    case OpDeleteFolder:
      return DeleteFolderTree(a, false);
    case OpRename:
      return RenamePath(a, b);
    case OpAddKey:
      return AddRegistryKey(a);
    case OpDeleteKey:
      return DeleteRegistryKey(a);
    case OpAddValue:
      AddRegistryValue(a, b, c);
      return true;
    case OpDeleteValue:
      DeleteRegistryValue(a, b);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool UpOperation(int kind, std::string a, std::string b, std::string c) {
  const bool result = Run(kind, a, b, c);
  Trace("UpOperation Result : %d(%s)\n", result ? 1 : 0, a.c_str());
  return result;
}
