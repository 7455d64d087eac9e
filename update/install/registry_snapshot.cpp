#include "update/install/registry_snapshot.h"

#include <cstdlib>

// A saved tree is a journal of records: 'K' a key (its path below the saved
// key, exact), 'W' a value (key path, name, type, data, exact), 'e' the end.

namespace {

const char kKeyRecord = 'K';
const char kValueRecord = 'W';
const char kEndRecord = 'e';

using platform::kErrorFileNotFound;
using platform::kErrorNoMoreItems;
using platform::kErrorSuccess;
using platform::RegistryHandle;

// SaveKey writes the type in decimal, so a REG_DWORD travels as "4" and comes back as 4.
std::uint32_t TypeOf(const std::string& text) {
  return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

bool SaveKey(const RegistryHandle& key, const std::string& relative, InstallJournal& out) {
  // Written even for a key without values or children, which would otherwise leave no trace to
  // restore it from.
  if (!out.Append({kKeyRecord, {relative}})) return false;
  std::string name, data;
  std::uint32_t type = 0;
  std::int32_t status;
  std::uint32_t i = 0;
  for (; (status = key.EnumValueExact(i, name, type, data)) == kErrorSuccess; ++i) {
    if (!out.Append({kValueRecord, {relative, name, std::to_string(type), data}})) return false;
  }
  // Any other status means the listing broke off early, and a tree with values missing must not
  // pass as saved.
  if (status != kErrorNoMoreItems) return false;
  std::vector<std::string> children;
  for (i = 0; (status = key.EnumSubKeyExact(i, name)) == kErrorSuccess; ++i) children.push_back(name);
  if (status != kErrorNoMoreItems) return false;
  for (const std::string& child : children) {
    RegistryHandle sub;
    if (key.OpenExact(child, sub) != kErrorSuccess) return false;
    if (!SaveKey(sub, RegistryHandle::JoinExact(relative, child), out)) return false;
  }
  return true;
}

// The key a record names: the saved key itself or one below it, made when missing.
bool MakeKey(const RegistryHandle& top, const RegistryHandle& base, const std::string& subKey,
             const JournalRecord& record, RegistryHandle& key) {
  const std::string& relative = record.fields[0];
  // The empty path is the saved key itself, reached from the root by subKey; the others are
  // relative to base.
  if (relative.empty()) return top.Create(subKey, key) == kErrorSuccess;
  return base.CreateExact(relative, key) == kErrorSuccess;
}

}  // namespace

bool SaveKeyTree(platform::RegistryRoot root, const std::string& subKey, const std::string& file) {
  RegistryHandle key;
  if (RegistryHandle(root).Open(subKey, key) != kErrorSuccess) return false;
  InstallJournal out;
  return out.Create(file) && SaveKey(key, std::string(), out) && out.Append({kEndRecord, {}}) && out.Flush();
}

bool ReadKeyTree(const std::string& file, SavedKeyTree& tree) {
  tree.records.clear();
  return InstallJournal::Read(file, tree.records) == JournalState::Whole && !tree.records.empty() &&
         tree.records.back().kind == kEndRecord;
}

bool RestoreKeyTree(platform::RegistryRoot root, const std::string& subKey, const SavedKeyTree& tree) {
  const RegistryHandle top(root);
  RegistryHandle base;
  if (top.Create(subKey, base) != kErrorSuccess) return false;
  // One failed record makes the result false, but the records after it are still tried, so as much
  // as possible comes back.
  bool restored = true;
  for (const JournalRecord& record : tree.records) {
    RegistryHandle key;
    if (record.kind == kKeyRecord && record.fields.size() == 1) {
      restored &= MakeKey(top, base, subKey, record, key);
    } else if (record.kind == kValueRecord && record.fields.size() == 4) {
      const bool made = MakeKey(top, base, subKey, record, key);
      restored &=
          made && key.SetValueExact(record.fields[1], TypeOf(record.fields[2]), record.fields[3]) == kErrorSuccess;
    }
  }
  return restored;
}

bool ReadValueState(platform::RegistryRoot root, const std::string& subKey, const std::string& name,
                    ValueState& state) {
  state = ValueState();
  RegistryHandle key;
  const std::int32_t opened = RegistryHandle(root).Open(subKey, key);
  if (opened == kErrorFileNotFound) return true;
  // Failing here keeps "could not be read" apart from "was not there"; taken as absent, the value
  // would be deleted by RestoreValueState.
  if (opened != kErrorSuccess) return false;
  const std::int32_t status = key.QueryValueExact(RegistryHandle::ExactName(name), state.type, state.data);
  if (status == kErrorFileNotFound) return true;
  state.exists = status == kErrorSuccess;
  return state.exists;
}

bool RestoreValueState(platform::RegistryRoot root, const std::string& subKey, const std::string& name,
                       const ValueState& state) {
  RegistryHandle key;
  const RegistryHandle top(root);
  if (!state.exists) {
    if (top.Open(subKey, key) != kErrorSuccess) return true;
    const std::int32_t status = key.DeleteValue(name);
    // A value that is already gone counts as restored, so playing the same step twice does no
    // harm. The key stays, even when it is left empty.
    return status == kErrorSuccess || status == kErrorFileNotFound;
  }
  return top.Create(subKey, key) == kErrorSuccess &&
         key.SetValueExact(RegistryHandle::ExactName(name), state.type, state.data) == kErrorSuccess;
}
