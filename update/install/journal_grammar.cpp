#include "update/install/journal_grammar.h"

#include <cstdlib>

#include "platform/fs.h"
#include "update/install/path_confinement.h"

namespace {

bool IsDigits(const std::string& text, std::size_t most) {
  return !text.empty() && text.size() <= most && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsHex(const std::string& text, std::size_t digits) {
  return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool IsFlag(const std::string& text) { return text == "0" || text == "1"; }

// A backup file's name: the number the transaction gave it, nothing that
// could lead out of the backup.
bool IsBackupName(const std::string& name) { return IsDigits(name, 9) && name[0] != '0'; }

bool IsRegistryRoot(const std::string& text) {
  if (!IsDigits(text, 10)) return false;
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  return value >= static_cast<std::uint32_t>(platform::RegistryRoot::ClassesRoot) &&
         value <= static_cast<std::uint32_t>(platform::RegistryRoot::DynData);
}

bool IsSubKey(const std::string& text) {
  return !platform::NamesKeyItself(text) && text.find('\0') == std::string::npos;
}

}  // namespace

bool IsSoundRecord(const JournalRecord& r, const std::vector<std::string>& roots) {
  const auto& f = r.fields;
  auto reach = [&roots](const std::string& path) { return IsReachable(path, roots); };
  switch (r.kind) {
    case 'F':
      return f.size() == 2 && IsBackupName(f[0]) && reach(f[1]);
    case 'f':
      return f.size() == 1 && IsBackupName(f[0]);
    case 'B':
    case 'N':
      return f.size() == 4 && reach(f[0]) && IsReachable(f[1], roots, platform::kLongestPath) &&
             IsDigits(f[2], 20) &&
             IsHex(f[3], r.kind == 'N' ? 16 : 8);
    case 'D':
      return f.size() == 1 && reach(f[0]);
    case 'R':
      return f.size() == 2 && reach(f[0]) && IsFlag(f[1]);
    case 'M':
      return f.size() == 2 && reach(f[0]) && reach(f[1]);
    case 'K':
      return f.size() == 2 && IsRegistryRoot(f[0]) && IsSubKey(f[1]);
    case 'X':
      return f.size() == 5 && IsRegistryRoot(f[0]) && IsSubKey(f[1]) && IsDigits(f[3], 10);
    case 'v':
      return f.size() == 3 && IsRegistryRoot(f[0]) && IsSubKey(f[1]);
    case 'T':
      return f.size() == 3 && IsBackupName(f[0]) && IsRegistryRoot(f[1]) && IsSubKey(f[2]);
    default:
      return false;
  }
}

bool IsSoundEndRecord(const JournalRecord& r) {
  const auto& f = r.fields;
  switch (r.kind) {
    case 'W':
      return f.size() == 9 && IsRegistryRoot(f[0]) && IsSubKey(f[1]) && IsFlag(f[3]) && IsDigits(f[4], 10) &&
             IsFlag(f[6]) && IsDigits(f[7], 10);
    case 'Y':
      return f.size() == 3 && IsRegistryRoot(f[0]) && IsSubKey(f[1]) && IsFlag(f[2]);
    case kCommittedMark:
    case kPlayedBackMark:
      return f.size() == 1 && IsDigits(f[0], 20);
    default:
      return false;
  }
}

std::string RootText(platform::RegistryRoot root) { return std::to_string(static_cast<std::uint32_t>(root)); }

platform::RegistryRoot RootOf(const std::string& text) {
  return static_cast<platform::RegistryRoot>(std::strtoul(text.c_str(), nullptr, 10));
}

std::string HexText(std::uint64_t value, std::size_t digits) {
  std::string text;
  AppendHex(text, value, digits);
  return text;
}
