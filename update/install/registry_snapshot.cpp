#include "update/install/registry_snapshot.h"

#include <cstdlib>
#include <vector>

#include "update/install/install_journal.h"

namespace {

const char kKeyRecord = 'k';
const char kValueRecord = 'w';
const char kEndRecord = 'e';

std::string Below(const std::string& subKey, const std::string& relative) {
  return relative.empty() ? subKey : subKey + "\\" + relative;
}

bool SaveKey(const platform::RegistryHandle& key, const std::string& relative, InstallJournal& out) {
  if (!out.Append({kKeyRecord, {relative}})) return false;
  std::string name, data;
  std::uint32_t type = 0;
  for (std::uint32_t i = 0; key.EnumValue(i, name, type, data) == platform::kErrorSuccess; ++i) {
    if (!out.Append({kValueRecord, {relative, name, std::to_string(type), data}})) return false;
  }
  std::vector<std::string> children;
  for (std::uint32_t i = 0; key.EnumSubKey(i, name) == platform::kErrorSuccess; ++i) children.push_back(name);
  for (const std::string& child : children) {
    platform::RegistryHandle sub;
    if (key.Open(child, sub) != platform::kErrorSuccess) return false;
    if (!SaveKey(sub, relative.empty() ? child : relative + "\\" + child, out)) return false;
  }
  return true;
}

}  // namespace

bool SaveKeyTree(platform::RegistryRoot root, const std::string& subKey, const std::string& file) {
  platform::RegistryHandle key;
  if (platform::RegistryHandle(root).Open(subKey, key) != platform::kErrorSuccess) return false;
  InstallJournal out;
  return out.Create(file) && SaveKey(key, std::string(), out) && out.Append({kEndRecord, {}});
}

bool RestoreKeyTree(platform::RegistryRoot root, const std::string& subKey, const std::string& file) {
  std::vector<JournalRecord> records;
  if (InstallJournal::Read(file, records) != JournalState::Whole || records.empty() || records.back().kind != kEndRecord) return false;
  const platform::RegistryHandle top(root);
  bool restored = true;
  for (const JournalRecord& record : records) {
    platform::RegistryHandle key;
    if (record.kind == kKeyRecord && record.fields.size() == 1) {
      restored &= top.Create(Below(subKey, record.fields[0]), key) == platform::kErrorSuccess;
    } else if (record.kind == kValueRecord && record.fields.size() == 4) {
      const std::uint32_t type = static_cast<std::uint32_t>(std::strtoul(record.fields[2].c_str(), nullptr, 10));
      restored &= top.Create(Below(subKey, record.fields[0]), key) == platform::kErrorSuccess &&
                  key.SetValue(record.fields[1], type, record.fields[3]) == platform::kErrorSuccess;
    }
  }
  return restored;
}
