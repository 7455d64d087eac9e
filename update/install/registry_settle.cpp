#include "update/install/registry_settle.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>

#include "platform/registry.h"
#include "update/install/journal_grammar.h"
#include "update/install/registry_snapshot.h"

namespace {

using platform::RegistryHandle;
using platform::RegistryRoot;

bool KeyThere(RegistryRoot root, const std::string& subKey, bool& there) {
  RegistryHandle key;
  const std::int32_t opened = RegistryHandle(root).Open(subKey, key);
  there = opened == platform::kErrorSuccess;
  return there || opened == platform::kErrorFileNotFound;
}

void AddState(std::vector<std::string>& fields, const ValueState& state) {
  fields.push_back(state.exists ? "1" : "0");
  fields.push_back(std::to_string(state.type));
  fields.push_back(state.data);
}

ValueState StateAt(const std::vector<std::string>& f, std::size_t at) {
  ValueState state;
  state.exists = f[at] == "1";
  state.type = static_cast<std::uint32_t>(std::strtoul(f[at + 1].c_str(), nullptr, 10));
  state.data = f[at + 2];
  return state;
}

bool Same(const ValueState& a, const ValueState& b) {
  return a.exists == b.exists && (!a.exists || (a.type == b.type && a.data == b.data));
}

// A key the pass made, and every key below it (all of them the pass's), as
// they are now.
void AddMadeKeys(const std::string& root, const std::string& subKey, std::vector<JournalRecord>& end) {
  RegistryHandle key;
  const bool there = RegistryHandle(RootOf(root)).Open(subKey, key) == platform::kErrorSuccess;
  end.push_back({'Y', {root, subKey, there ? "1" : "0"}});
  std::vector<std::string> children;
  std::string name;
  for (std::uint32_t i = 0; there && key.EnumSubKey(i, name) == platform::kErrorSuccess; ++i) children.push_back(name);
  for (const std::string& child : children) AddMadeKeys(root, subKey + "\\" + child, end);
}

}  // namespace

std::vector<JournalRecord> RegistryEndRecords(const std::vector<JournalRecord>& records) {
  std::vector<JournalRecord> end;
  std::set<std::tuple<char, std::string, std::string, std::string>> seen;
  for (const JournalRecord& r : records) {
    const auto& f = r.fields;
    if (r.kind == 'X' || r.kind == 'v') {
      if (!seen.insert({'W', f[0], f[1], f[2]}).second) continue;
      // The first record of a value holds it as it was before the pass.
      ValueState before;
      if (r.kind == 'X') before = StateAt({"1", f[3], f[4]}, 0);
      ValueState now;
      if (!ReadValueState(RootOf(f[0]), f[1], f[2], now)) now = before;  // unknown: nothing to put back
      JournalRecord w{'W', {f[0], f[1], f[2]}};
      AddState(w.fields, now);
      AddState(w.fields, before);
      end.push_back(w);
    } else if (r.kind == 'K') {
      if (seen.insert({'Y', f[0], f[1], std::string()}).second) AddMadeKeys(f[0], f[1], end);
    } else if (r.kind == 'T') {
      if (!seen.insert({'Y', f[1], f[2], std::string()}).second) continue;
      bool there = true;
      KeyThere(RootOf(f[1]), f[2], there);
      end.push_back({'Y', {f[1], f[2], there ? "1" : "0"}});
    }
  }
  return end;
}

void TakeLostFrom(std::vector<JournalRecord>& end, const std::vector<JournalRecord>& before) {
  for (JournalRecord& e : end) {
    for (const JournalRecord& b : before) {
      if (e.kind != 'W' || b.kind != 'W' || !std::equal(b.fields.begin(), b.fields.begin() + 3, e.fields.begin())) {
        continue;
      }
      e.fields.resize(6);
      e.fields.insert(e.fields.end(), b.fields.begin() + 3, b.fields.begin() + 6);
      break;
    }
  }
}

Settle SettleRegistry(const std::vector<JournalRecord>& records) {
  Settle result = Settle::Matched;
  for (const JournalRecord& r : records) {
    const auto& f = r.fields;
    bool put = true;
    if (r.kind == 'W') {
      ValueState now;
      const ValueState end = StateAt(f, 3), lost = StateAt(f, 6);
      if (!ReadValueState(RootOf(f[0]), f[1], f[2], now) || Same(now, end) || !Same(now, lost)) continue;
      put = RestoreValueState(RootOf(f[0]), f[1], f[2], end);
    } else if (r.kind == 'Y') {
      bool there = false;
      const bool wanted = f[2] == "1";
      if (!KeyThere(RootOf(f[0]), f[1], there) || there == wanted) continue;
      const RegistryHandle root(RootOf(f[0]));
      RegistryHandle key;
      put = (wanted ? root.Create(f[1], key) : root.DeleteTree(f[1])) == platform::kErrorSuccess;
    } else {
      continue;
    }
    if (!put) return Settle::Failed;
    result = Settle::Put;
  }
  return result;
}

bool FlushRegistry(const std::vector<JournalRecord>& records) {
  bool durable = true;
  std::set<std::pair<std::string, std::string>> flushed;
  for (const JournalRecord& r : records) {
    if ((r.kind != 'W' && r.kind != 'Y') || !flushed.insert({r.fields[0], r.fields[1]}).second) continue;
    RegistryHandle key;
    const RegistryHandle root(RootOf(r.fields[0]));
    // A key that is gone is flushed through its root.
    const std::int32_t status = root.Open(r.fields[1], key) == platform::kErrorSuccess ? key.Flush() : root.Flush();
    durable = durable && status == platform::kErrorSuccess;
  }
  return durable;
}
