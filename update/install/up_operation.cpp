#include <string>

#include "platform/process.h"
#include "update/common/trace.h"
#include "update/install/install_runner.h"
#include "update/install/install_transaction.h"

namespace {

bool Run(InstallTransaction& tx, int kind, const std::string& a, const std::string& b, const std::string& c,
         const FileIdentity* identity) {
  switch (kind) {
    case OpCopyFile:
      return identity && tx.InstallFile(a, b, *identity);
    case OpDeleteFile:
      return tx.DeleteFile(a);
    case OpRegister:
    case OpUnregister:
      tx.QueueRegistration(kind == OpUnregister, a);
      return true;
    case OpMakeFolder:
      return tx.MakeFolderPath(a);
    case OpDeleteFolder:
      return tx.DeleteFolderTree(a);
    case OpRename:
      return tx.RenamePath(a, b);
    case OpAddKey:
      return tx.AddKey(a);
    case OpDeleteKey:
      return tx.DeleteKey(a);
    case OpAddValue:
      return tx.AddValue(a, b, c);
    case OpDeleteValue:
      return tx.DeleteValue(a, b);
    default:
      return false;
  }
}

}  // namespace

// The tool runs on its own; whether it could start or register is not looked at.
void StartRegistration(bool unregister, const std::string& path) {
  std::string target = platform::ShortPath(path);
  // Without a short form a path may keep its blanks, which would split it into
  // several words of the tool's command line.
  if (target.find_first_of(" \t") != std::string::npos) target = "\"" + target + "\"";
  platform::StartHiddenProgram("regsvr32", (unregister ? "/u /s " : "/s ") + target);
}

bool UpOperation(InstallTransaction& transaction, int kind, std::string a, std::string b, std::string c,
                 const FileIdentity* identity) {
  const bool result = Run(transaction, kind, a, b, c, identity);
  Trace("UpOperation Result : %d(%s)\n", result ? 1 : 0, a.c_str());
  return result;
}
