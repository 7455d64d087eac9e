#pragma once
// An install's whole state for comparisons: every folder and file below a
// folder, every key and value below a key.
#include <map>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/registry.h"
#include "support/scratch.h"

namespace tarvo_test {

using InstallState = std::map<std::string, std::string>;

// Every folder, file (bytes and read-only mark) below a folder.
inline void AddFiles(const std::string& folder, const std::string& relative, InstallState& state) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) return;
  for (const platform::FolderEntry& entry : entries) {
    const std::string path = folder + "\\" + entry.name;
    const std::string name = relative + entry.name;
    if (entry.folder) {
      state["dir " + name] = "";
      AddFiles(path, name + "\\", state);
    } else {
      state["file " + name] = tarvo_test::ReadFile(path).value_or("(unreadable)") + (entry.readOnly ? " [ro]" : "");
    }
  }
}

// Every key and value below a key ("key A\B", "value A\B:name").
inline void AddKeys(const platform::RegistryHandle& key, const std::string& path, InstallState& state) {
  std::string name, data;
  std::uint32_t type = 0;
  for (std::uint32_t i = 0; key.EnumValue(i, name, type, data) == platform::kErrorSuccess; ++i) {
    state["value " + path + ":" + name] = std::to_string(type) + "=" + data;
  }
  std::vector<std::string> children;
  for (std::uint32_t i = 0; key.EnumSubKey(i, name) == platform::kErrorSuccess; ++i) children.push_back(name);
  for (const std::string& child : children) {
    platform::RegistryHandle sub;
    if (key.Open(child, sub) != platform::kErrorSuccess) continue;
    const std::string below = path.empty() ? child : path + "\\" + child;
    state["key " + below] = "";
    AddKeys(sub, below, state);
  }
}

}  // namespace tarvo_test
