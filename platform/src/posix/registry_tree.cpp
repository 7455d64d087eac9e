/*
 * Searches the tree by name, in order, for the registry calls and the file parser. Find starts
 * from the root each time, because a handle outlives the loaded store and so carries names and an
 * id instead of a pointer.
 */
#include "posix/registry_tree.h"

#include "platform/registry.h"
#include "platform/text.h"

namespace platform::registry_store {

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // The pair is compared and stepped over as one, so its second byte never reaches the case
    // folding below.
    if (IsLeadByte(x)) {
      if (x != y) return false;
      if (i + 1 < a.size()) {
        ++i;
        if (a[i] != b[i]) return false;
      }
      continue;
    }
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::int32_t SplitPath(const std::string& subKey, std::vector<std::string>& names) {
  names.clear();
  if (!subKey.empty() && subKey[0] == '\\') return kErrorBadPathname;
  std::size_t start = 0;
  while (start <= subKey.size()) {
    // "a\\b\" gives a and b. An empty subKey gives no names, which callers can take as the key
    // itself.
    std::size_t end = subKey.find('\\', start);
    if (end == std::string::npos) end = subKey.size();
    if (end > start) names.push_back(subKey.substr(start, end - start));
    start = end + 1;
  }
  return kErrorSuccess;
}

Key* ChildOf(Key& key, const std::string& name) {
  for (Key& child : key.children) {
    if (SameName(child.name, name)) return &child;
  }
  return nullptr;
}

Value* ValueOf(Key& key, const std::string& name) {
  for (Value& value : key.values) {
    if (SameName(value.name, name)) return &value;
  }
  return nullptr;
}

Key* Find(Store& store, const KeyRef* ref, std::int32_t& status) {
  if (!ref) {
    status = kErrorInvalidHandle;
    return nullptr;
  }
  Key* key = &store.roots[ref->root];
  for (const std::string& name : ref->path) {
    key = ChildOf(*key, name);
    if (!key) break;
  }
  // A missing name and a different id are reported alike.
  if (!key || key->id != ref->id) {
    status = kErrorKeyDeleted;
    return nullptr;
  }
  status = kErrorSuccess;
  return key;
}

}  // namespace platform::registry_store
