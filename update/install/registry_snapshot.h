#pragma once
// A registry key tree written to a file and made again from it: what the
// install keeps of a key before a DELKEY row deletes it.
#include <string>

#include "platform/registry.h"

// Writes root\subKey with every key and value below it to file, flushed.
bool SaveKeyTree(platform::RegistryRoot root, const std::string& subKey, const std::string& file);
// Makes the saved keys and values again (keys already there are kept, values
// overwritten); false when the file holds no whole tree or a write fails.
bool RestoreKeyTree(platform::RegistryRoot root, const std::string& subKey, const std::string& file);
