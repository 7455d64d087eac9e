#include "update/install/kept_files.h"

#include <algorithm>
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

// A folder's entries by name; false when it cannot be listed.
bool SortedEntries(const std::string& folder, const std::set<std::string>& leftOut,
                   std::vector<platform::FolderEntry>& entries) {
  std::vector<platform::FolderEntry> found;
  if (!platform::ListFolder(folder, found)) return false;
  entries.clear();
  for (const platform::FolderEntry& entry : found) {
    if (!leftOut.count(entry.name)) entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end(),
            [](const platform::FolderEntry& x, const platform::FolderEntry& y) { return x.name < y.name; });
  return true;
}

bool SameBytes(const std::string& a, const std::string& b) {
  platform::File x = platform::File::OpenRead(a, platform::File::Share::ReadersOnly);
  platform::File y = platform::File::OpenRead(b, platform::File::Share::ReadersOnly);
  if (!x.IsOpen() || !y.IsOpen() || x.Size() != y.Size()) return false;
  std::vector<char> one(1 << 16), two(1 << 16);
  for (;;) {
    const std::int64_t n = x.Read(one.data(), static_cast<std::uint32_t>(one.size()));
    const std::int64_t m = y.Read(two.data(), static_cast<std::uint32_t>(two.size()));
    if (n != m || n < 0) return false;
    if (n == 0) return true;
    if (!std::equal(one.begin(), one.begin() + n, two.begin())) return false;
  }
}

}  // namespace

bool SameFiles(const std::string& a, const std::string& b, const std::set<std::string>& leftOut) {
  std::vector<platform::FolderEntry> x, y;
  if (!SortedEntries(a, leftOut, x) || !SortedEntries(b, leftOut, y) || x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].name != y[i].name || x[i].folder != y[i].folder) return false;
    const std::string one = a + "\\" + x[i].name, two = b + "\\" + y[i].name;
    if (x[i].folder ? !SameFiles(one, two, {}) : !SameBytes(one, two)) return false;
  }
  return true;
}

std::string SmallFileText(const std::string& path) {
  platform::File file = platform::File::OpenRead(path, platform::File::Share::All);
  char buffer[4096];
  const std::int64_t n = file.IsOpen() ? file.Read(buffer, sizeof buffer) : 0;
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string KeptFiles(const std::string& folder) {
  std::vector<std::string> names;
  ListKept(folder, std::string(), names);
  if (names.empty()) return "(none that can be listed)";
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > kShown) text += ", ...";
  return text;
}
