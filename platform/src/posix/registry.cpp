// The registry where there is no Win32 registry: the same keys, values and
// error codes, on a store kept in one file (registry_transaction.h).
#include "platform/registry.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/registry_keys.h"
#include "platform/fault_injection.h"
#include "posix/registry_transaction.h"
#include "posix/registry_tree.h"

namespace platform {
namespace {

using registry_store::Access;
using registry_store::ChildOf;
using registry_store::Find;
using registry_store::Key;
using registry_store::KeyRef;
using registry_store::kRootCount;
using registry_store::SameName;
using registry_store::SplitPath;
using registry_store::Store;
using registry_store::Transact;
using registry_store::Value;
using registry_store::ValueOf;

// A root's position here is its index into the store's roots and the number written in the file,
// so reordering this list would attach existing data to other roots.
constexpr RegistryRoot kRoots[] = {
    RegistryRoot::ClassesRoot,     RegistryRoot::CurrentUser,   RegistryRoot::LocalMachine,
    RegistryRoot::Users,           RegistryRoot::PerformanceData, RegistryRoot::CurrentConfig,
    RegistryRoot::DynData,
};
static_assert(sizeof kRoots / sizeof kRoots[0] == kRootCount, "one root in the store per root here");

// The table is static, so the pointers stay valid and must not be freed. Their empty path and id 0
// are what Find expects of a root key.
const KeyRef* RootRef(int index) {
  static const KeyRef refs[kRootCount] = {{0, {}, 0}, {1, {}, 0}, {2, {}, 0}, {3, {}, 0},
                                          {4, {}, 0}, {5, {}, 0}, {6, {}, 0}};
  return &refs[index];
}

// Turns a handle value into the reference it stands for, or null for zero or an unlisted root,
// which callers report as an invalid handle. An owned value is the address of a KeyRef that
// OpenKey handed out; any other is compared with the root numbers.
const KeyRef* RefOf(std::uintptr_t value, bool owned) {
  if (value == 0) return nullptr;
  if (owned) return reinterpret_cast<const KeyRef*>(value);
  // A root's handle value is its number widened with its sign.
  for (int i = 0; i < kRootCount; ++i) {
    // In a 64-bit build a root number of 0x80000001 becomes 0xFFFFFFFF80000001; the number without
    // its sign extension would not match.
    auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(kRoots[i]));
    if (static_cast<std::uintptr_t>(static_cast<std::intptr_t>(number)) == value) return RootRef(i);
  }
  return nullptr;
}

// Walks subKey from parent inside one transaction and, with create, adds each missing key on the
// way, so "a\b" below an empty key makes both a and b. An empty subKey opens the parent's key
// itself under a new reference. opened is set only on success.
std::int32_t OpenOrCreate(const KeyRef* parent, const std::string& subKey, bool create,
                          std::unique_ptr<KeyRef>& opened) {
  if (!parent) return kErrorInvalidHandle;
  std::vector<std::string> names;
  std::int32_t status = SplitPath(subKey, names);
  if (status != kErrorSuccess) return status;
  auto ref = std::make_unique<KeyRef>();
  status = Transact(create ? Access::Change : Access::Read, [&](Store& store, bool& changed) {
    std::int32_t found = kErrorSuccess;
    Key* key = Find(store, parent, found);
    if (!key) return found;
    ref->root = parent->root;
    ref->path = parent->path;
    for (const std::string& name : names) {
      Key* child = ChildOf(*key, name);
      if (!child) {
        if (!create) return kErrorFileNotFound;
        key->children.push_back(Key{name, store.nextId++, {}, {}});
        changed = true;
        // push_back may move the children, so the pointer is taken from the vector afterwards.
        child = &key->children.back();
      }
      // The path keeps the stored spelling, not the caller's: opening SOFTWARE where Software
      // exists records Software.
      ref->path.push_back(child->name);
      key = child;
    }
    ref->id = key->id;
    return kErrorSuccess;
  });
  // A new key counts only once the store is saved, so a failed save hands out no reference.
  if (status == kErrorSuccess) opened = std::move(ref);
  return status;
}

// Creates or overwrites one value. An existing value keeps the spelling of its name: writing PATH
// over Path changes type and data, and the name stays Path.
std::int32_t StoreValue(const KeyRef* ref, const std::string& name, std::uint32_t type,
                      const std::string& data) {
  if (!ref) return kErrorInvalidHandle;
  return Transact(Access::Change, [&](Store& store, bool& changed) {
    std::int32_t status = kErrorSuccess;
    Key* key = Find(store, ref, status);
    if (!key) return status;
    Value* value = ValueOf(*key, name);
    if (!value) {
      key->values.push_back(Value{name, 0, {}});
      value = &key->values.back();
    }
    value->type = type;
    value->data = data;
    changed = true;
    return kErrorSuccess;
  });
}

// Runs read on the key that ref names, under the store's read lock.
template <typename Read>
std::int32_t ReadKey(const KeyRef* ref, Read read) {
  if (!ref) return kErrorInvalidHandle;
  return Transact(Access::Read, [&](Store& store, bool&) {
    std::int32_t status = kErrorSuccess;
    Key* key = Find(store, ref, status);
    return key ? read(*key) : status;
  });
}

}  // namespace

namespace registry_keys {

// The store keeps names as bytes, so the exact form is the name itself.
std::int32_t OpenKey(std::uintptr_t parent, bool parentOwned, const std::string& subKey, bool create, bool,
                     std::uintptr_t& opened) {
  std::unique_ptr<KeyRef> ref;
  std::int32_t status = OpenOrCreate(RefOf(parent, parentOwned), subKey, create, ref);
  // Ownership passes to the handle value here; CloseKey is what frees it.
  if (status == kErrorSuccess) opened = reinterpret_cast<std::uintptr_t>(ref.release());
  return status;
}

// Takes only values that OpenKey produced. A root's number is no address and must not come here;
// zero does nothing.
void CloseKey(std::uintptr_t key) { delete reinterpret_cast<KeyRef*>(key); }

}  // namespace registry_keys

// size is the buffer's capacity on entry and the data's length on return. A null buffer asks for
// type and length alone. With 8 bytes stored and a size of 4, type is set, size becomes 8, the
// buffer stays untouched and the result is kErrorMoreData. A missing value leaves type and size as
// they were.
std::int32_t RegistryHandle::QueryValue(const std::string& name, void* buffer, std::uint32_t& size,
                                        std::uint32_t& type) const {
  const KeyRef* ref = RefOf(value_, owned_);
  if (!ref) return kErrorInvalidHandle;
  return Transact(Access::Read, [&](Store& store, bool&) {
    std::int32_t status = kErrorSuccess;
    Key* key = Find(store, ref, status);
    if (!key) return status;
    const Value* value = ValueOf(*key, name);
    if (!value) return kErrorFileNotFound;
    type = value->type;
    std::uint32_t needed = static_cast<std::uint32_t>(value->data.size());
    if (buffer && size < needed) {
      size = needed;
      return kErrorMoreData;
    }
    if (buffer) std::memcpy(buffer, value->data.data(), needed);
    size = needed;
    return kErrorSuccess;
  });
}

// The terminating zero is stored as part of the data, so "ab" takes three bytes.
std::int32_t RegistryHandle::SetString(const std::string& name, const std::string& text) const {
  return StoreValue(RefOf(value_, owned_), name, kRegTypeString,
                  std::string(text.c_str(), text.size() + 1));
}

// Low byte first on every host, so the file does not depend on byte order: 0x12345678 is stored as
// 78 56 34 12.
std::int32_t RegistryHandle::SetDword(const std::string& name, std::uint32_t value) const {
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                         static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  return StoreValue(RefOf(value_, owned_), name, kRegTypeDword, std::string(bytes, sizeof bytes));
}

std::int32_t RegistryHandle::SetValue(const std::string& name, std::uint32_t type, const std::string& data) const {
  return StoreValue(RefOf(value_, owned_), name, type, data);
}

// index is a position in creation order, and each call reads the store anew. Deleting subkey 0
// moves the former 1 to 0, so a loop that deletes while counting up would skip keys.
std::int32_t RegistryHandle::EnumSubKey(std::uint32_t index, std::string& name) const {
  return ReadKey(RefOf(value_, owned_), [&](const Key& key) {
    if (index >= key.children.size()) return kErrorNoMoreItems;
    name = key.children[index].name;
    return kErrorSuccess;
  });
}

std::int32_t RegistryHandle::EnumValue(std::uint32_t index, std::string& name, std::uint32_t& type,
                                       std::string& data) const {
  return ReadKey(RefOf(value_, owned_), [&](const Key& key) {
    if (index >= key.values.size()) return kErrorNoMoreItems;
    name = key.values[index].name;
    type = key.values[index].type;
    data = key.values[index].data;
    return kErrorSuccess;
  });
}

std::string RegistryHandle::ExactName(const std::string& name) { return name; }

std::int32_t RegistryHandle::QueryValueExact(const std::string& exactName, std::uint32_t& type,
                                             std::string& data) const {
  return ReadKey(RefOf(value_, owned_), [&](Key& key) {
    const Value* value = ValueOf(key, exactName);
    if (!value) return kErrorFileNotFound;
    type = value->type;
    data = value->data;
    return kErrorSuccess;
  });
}

std::int32_t RegistryHandle::SetValueExact(const std::string& exactName, std::uint32_t type,
                                           const std::string& data) const {
  return SetValue(exactName, type, data);
}

std::int32_t RegistryHandle::EnumSubKeyExact(std::uint32_t index, std::string& exactName) const {
  return EnumSubKey(index, exactName);
}

std::int32_t RegistryHandle::EnumValueExact(std::uint32_t index, std::string& exactName, std::uint32_t& type,
                                            std::string& data) const {
  return EnumValue(index, exactName, type, data);
}

std::int32_t RegistryHandle::DeleteValue(const std::string& name) const {
  const KeyRef* ref = RefOf(value_, owned_);
  if (!ref) return kErrorInvalidHandle;
  return Transact(Access::Change, [&](Store& store, bool& changed) {
    std::int32_t status = kErrorSuccess;
    Key* key = Find(store, ref, status);
    if (!key) return status;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
      if (SameName(it->name, name)) {
        key->values.erase(it);
        changed = true;
        return kErrorSuccess;
      }
    }
    return kErrorFileNotFound;
  });
}

std::int32_t RegistryHandle::Flush() const {
  if (!RefOf(value_, owned_)) return kErrorInvalidHandle;
  return RegistryFlushIsVolatile() ? kErrorNotSupported : kErrorSuccess;
}

// Removes the key named by the last part of subKey. For "a\b\c" the walk goes through a and b, and
// c is erased from b's children.
std::int32_t RegistryHandle::DeleteTree(const std::string& subKey) const {
  const KeyRef* ref = RefOf(value_, owned_);
  if (!ref) return kErrorInvalidHandle;
  if (NamesKeyItself(subKey)) return kErrorInvalidParameter;
  std::vector<std::string> names;
  std::int32_t status = SplitPath(subKey, names);
  if (status != kErrorSuccess) return status;
  return Transact(Access::Change, [&](Store& store, bool& changed) {
    std::int32_t found = kErrorSuccess;
    Key* key = Find(store, ref, found);
    if (!key) return found;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      key = ChildOf(*key, names[i]);
      if (!key) return kErrorFileNotFound;
    }
    for (auto it = key->children.begin(); it != key->children.end(); ++it) {
      if (SameName(it->name, names.back())) {
        // Key holds its children by value, so this one erase takes the whole subtree. Handles
        // still open into it get kErrorKeyDeleted from Find afterwards.
        key->children.erase(it);
        changed = true;
        return kErrorSuccess;
      }
    }
    return kErrorFileNotFound;
  });
}

}  // namespace platform
