#pragma once
// The stand-in registry's keys and values in memory, named and found as the
// Win32 registry names and finds them.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::registry_store {

// The predefined roots, in the order of their numbers (ClassesRoot first).
constexpr int kRootCount = 7;

struct Value {
  std::string name;
  std::uint32_t type = 0;
  std::string data;
};

struct Key {
  std::string name;
  // Unique in the store, never reused: a handle to a deleted key stays dead
  // even when a key of the same path is made again. Roots are 0.
  std::uint64_t id = 0;
  std::vector<Value> values;
  std::vector<Key> children;
};

struct Store {
  std::uint64_t nextId = 1;
  Key roots[kRootCount];
};

// What an open handle points at: a root and the path of names below it.
struct KeyRef {
  int root = 0;
  std::vector<std::string> path;
  std::uint64_t id = 0;
};

// Names compare as Windows compares them in an ANSI code page: ASCII letters
// without regard to case, the two bytes of a double-byte character exactly
// (a trail byte may look like an ASCII letter).
bool SameName(const std::string& a, const std::string& b);

// As the registry reads a sub-key path: a leading backslash is refused, empty
// names between backslashes are skipped.
std::int32_t SplitPath(const std::string& subKey, std::vector<std::string>& names);

Key* ChildOf(Key& key, const std::string& name);
Value* ValueOf(Key& key, const std::string& name);

// The key a handle points at, or null with the reason in status.
Key* Find(Store& store, const KeyRef* ref, std::int32_t& status);

}  // namespace platform::registry_store
