#pragma once
// What each half gives the shared RegistryHandle code: a key of its own kind
// opened below a parent's handle value, and closed again.
#include <cstdint>
#include <string>

namespace platform::registry_keys {

// Opens parent\subKey (creating it and missing parents first when create is
// set); on success opened is the new key's handle value, which the caller owns.
// parentOwned tells an opened key from a predefined root; exact says that
// subKey is in the exact form (RegistryHandle::ExactName).
std::int32_t OpenKey(std::uintptr_t parent, bool parentOwned, const std::string& subKey, bool create, bool exact,
                     std::uintptr_t& opened);
void CloseKey(std::uintptr_t key);

}  // namespace platform::registry_keys
