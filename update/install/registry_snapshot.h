#pragma once
// What the install keeps of the registry before a row changes it, exact: key
// and value names, types and data come back byte for byte whatever the code
// page (the registry's exact forms, platform/registry.h).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "update/install/install_journal.h"

// Writes root\subKey with every key and value below it to file, flushed. False
// when any of it cannot be read: an enumeration that ends for any reason other
// than "no more items" leaves the tree unsaved, and the row must not go on.
bool SaveKeyTree(platform::RegistryRoot root, const std::string& subKey, const std::string& file);
// A tree as SaveKeyTree wrote it.
struct SavedKeyTree {
  std::vector<JournalRecord> records;
};
// False when the file holds no whole tree: damaged, or cut short before its end.
bool ReadKeyTree(const std::string& file, SavedKeyTree& tree);
// Makes the saved keys and values again (keys already there are kept, values
// overwritten); false when a write fails.
bool RestoreKeyTree(platform::RegistryRoot root, const std::string& subKey, const SavedKeyTree& tree);

// One value before a row changes it: there or not, and if there, exactly.
struct ValueState {
  bool exists = false;
  std::uint32_t type = 0;
  std::string data;  // the exact form
};
// False when the state cannot be known: a failure other than "not there".
bool ReadValueState(platform::RegistryRoot root, const std::string& subKey, const std::string& name,
                    ValueState& state);
// Writes the value back (creating its key), or deletes it when it was not there.
bool RestoreValueState(platform::RegistryRoot root, const std::string& subKey, const std::string& name,
                       const ValueState& state);
