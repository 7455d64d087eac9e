#pragma once
// Every call on the stand-in registry is one transaction on its file
// ($TARVO_REGISTRY_FILE, by default below the user's data folder). It locks a
// lock file beside it (shared to read, exclusive to change), reads the whole
// store, and writes a changed store to a temporary file that is then renamed
// over the old one, so that several processes can use one store at once and a
// reader never sees a half-written file.
#include <cstdint>

#include "posix/registry_tree.h"

namespace platform::registry_store {

enum class Access { Read, Change };

// One transaction's work on the store; sets changed when it changed it.
using Step = std::int32_t (*)(void* context, Store& store, bool& changed);
std::int32_t TransactWith(Access access, Step step, void* context);

// Runs op(store, changed) on the current store under the lock, and saves the
// store when op changed it. A store that cannot be read is never overwritten.
template <typename Op>
std::int32_t Transact(Access access, Op op) {
  return TransactWith(
      access,
      [](void* context, Store& store, bool& changed) -> std::int32_t {
        return (*static_cast<Op*>(context))(store, changed);
      },
      &op);
}

}  // namespace platform::registry_store
