#include "update/install/kept_files.h"

#include <vector>

#include "platform/fs.h"

namespace {

constexpr std::size_t kShown = 5;

void ListKept(const std::string& folder, const std::string& shown, std::vector<std::string>& names) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) return;
  for (const platform::FolderEntry& entry : entries) {
    if (names.size() > kShown) return;
    if (entry.folder) {
      ListKept(folder + "\\" + entry.name, shown + entry.name + "\\", names);
    } else {
      names.push_back(shown + entry.name);
    }
  }
}

}  // namespace

std::string KeptFiles(const std::string& folder) {
  std::vector<std::string> names;
  ListKept(folder, std::string(), names);
  if (names.empty()) return "(none that can be listed)";
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > kShown) text += ", ...";
  return text;
}
