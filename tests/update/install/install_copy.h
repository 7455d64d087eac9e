#pragma once
// A COPY row's step as the runner makes it, for a source the test wrote
// itself: its identity is read from the file, as an archive would give it.
#include <string>

#include "update/install/file_identity.h"
#include "update/install/install_transaction.h"

namespace tarvo_test {

inline bool InstallCopy(InstallTransaction& tx, const std::string& source, const std::string& destination) {
  FileIdentity identity;  // a missing source keeps none; the transaction refuses it
  ReadFileIdentity(source, identity);
  return tx.InstallFile(source, destination, identity);
}

}  // namespace tarvo_test
