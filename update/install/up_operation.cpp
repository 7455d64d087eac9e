#include <string>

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

bool UpOperation(InstallTransaction& transaction, int kind, std::string a, std::string b, std::string c,
                 const FileIdentity* identity) {
  const bool result = Run(transaction, kind, a, b, c, identity);
  Trace("UpOperation Result : %d(%s)\n", result ? 1 : 0, a.c_str());
  return result;
}
