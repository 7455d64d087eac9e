// A registry store where there is no Win32 registry: the same keys, values and
// error codes, kept in one text file. Every call locks a lock file beside it
// (shared to read, exclusive to change), reads the whole store, and writes a
// changed store to a temporary file that is then renamed over the old one, so
// that several processes can use one store at once and a reader never sees a
// half-written file.
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"

namespace platform {
namespace {

constexpr RegistryRoot kRoots[] = {
    RegistryRoot::ClassesRoot,     RegistryRoot::CurrentUser,   RegistryRoot::LocalMachine,
    RegistryRoot::Users,           RegistryRoot::PerformanceData, RegistryRoot::CurrentConfig,
    RegistryRoot::DynData,
};
constexpr int kRootCount = sizeof kRoots / sizeof kRoots[0];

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

const KeyRef* RootRef(int index) {
  static const KeyRef refs[kRootCount] = {{0, {}, 0}, {1, {}, 0}, {2, {}, 0}, {3, {}, 0},
                                          {4, {}, 0}, {5, {}, 0}, {6, {}, 0}};
  return &refs[index];
}

const KeyRef* RefOf(std::uintptr_t value, bool owned) {
  if (value == 0) return nullptr;
  if (owned) return reinterpret_cast<const KeyRef*>(value);
  // A root's handle value is its number widened with its sign.
  for (int i = 0; i < kRootCount; ++i) {
    auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(kRoots[i]));
    if (static_cast<std::uintptr_t>(static_cast<std::intptr_t>(number)) == value) return RootRef(i);
  }
  return nullptr;
}

// Names compare as Windows compares them in an ANSI code page: ASCII letters
// without regard to case, the two bytes of a double-byte character exactly
// (a trail byte may look like an ASCII letter).
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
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

// As the registry reads a sub-key path: a leading backslash is refused, empty
// names between backslashes are skipped.
std::int32_t SplitPath(const std::string& subKey, std::vector<std::string>& names) {
  names.clear();
  if (!subKey.empty() && subKey[0] == '\\') return kErrorBadPathname;
  std::size_t start = 0;
  while (start <= subKey.size()) {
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

// The key a handle points at, or null with the reason in status.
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
  if (!key || key->id != ref->id) {
    status = kErrorKeyDeleted;
    return nullptr;
  }
  status = kErrorSuccess;
  return key;
}

// --- The file -------------------------------------------------------------

constexpr const char* kHeader = "tarvo-registry 1";

std::string StorePath() {
  const char* file = std::getenv("TARVO_REGISTRY_FILE");
  if (file && *file) return file;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/tarvo/registry.dat";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/tarvo/registry.dat";
  return std::string();
}

void MakeParentFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

// Names and paths are byte strings; spaces, control bytes, '%' and '\\' are
// written as %XX so that a line splits on blanks and a path on backslashes.
void AppendEscaped(std::string& out, const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F || c == '%' || c == '\\') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    int high = HexDigit(text[i + 1]);
    int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

void WriteKey(std::string& out, int root, std::string& path, const Key& key) {
  out += "K " + std::to_string(root) + " " + std::to_string(key.id) + " " + path + "\n";
  for (const Value& value : key.values) {
    out += "V " + std::to_string(value.type) + " x";
    static const char hex[] = "0123456789abcdef";
    for (unsigned char c : value.data) {
      out += hex[c >> 4];
      out += hex[c & 15];
    }
    out += ' ';
    AppendEscaped(out, value.name);
    out += '\n';
  }
  for (const Key& child : key.children) {
    std::size_t mark = path.size();
    if (!path.empty()) path += '\\';
    AppendEscaped(path, child.name);
    WriteKey(out, root, path, child);
    path.resize(mark);
  }
}

std::string Serialize(const Store& store) {
  std::string out = std::string(kHeader) + " " + std::to_string(store.nextId) + "\n";
  for (int i = 0; i < kRootCount; ++i) {
    std::string path;
    WriteKey(out, i, path, store.roots[i]);
  }
  return out;
}

bool ParseNumber(const std::string& text, std::uint64_t& number) {
  if (text.empty() || text.size() > 19) return false;
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

// The next blank-separated field of a line; the rest stays in line.
std::string TakeField(std::string& line) {
  std::size_t blank = line.find(' ');
  std::string field = line.substr(0, blank);
  line = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  return field;
}

bool ParseKeyLine(std::string line, Store& store, Key*& current) {
  std::uint64_t root = 0;
  std::uint64_t id = 0;
  if (!ParseNumber(TakeField(line), root) || root >= kRootCount) return false;
  if (!ParseNumber(TakeField(line), id)) return false;
  Key* key = &store.roots[root];
  if (!line.empty()) {
    std::size_t start = 0;
    while (true) {
      std::size_t end = line.find('\\', start);
      std::string name;
      if (!Unescape(line.substr(start, end == std::string::npos ? std::string::npos : end - start),
                    name) ||
          name.empty()) {
        return false;
      }
      Key* child = ChildOf(*key, name);
      if (end == std::string::npos) {
        if (child) return false;  // each key once
        key->children.push_back(Key{name, id, {}, {}});
        key = &key->children.back();
        break;
      }
      if (!child) return false;  // parents come first
      key = child;
      start = end + 1;
    }
  } else if (id != 0) {
    return false;
  }
  current = key;
  return true;
}

bool ParseValueLine(std::string line, Key* current) {
  std::uint64_t type = 0;
  if (!current || !ParseNumber(TakeField(line), type) || type > 0xFFFFFFFFu) return false;
  std::string hex = TakeField(line);
  if (hex.empty() || hex[0] != 'x' || hex.size() % 2 != 1) return false;
  Value value;
  value.type = static_cast<std::uint32_t>(type);
  for (std::size_t i = 1; i < hex.size(); i += 2) {
    int high = HexDigit(hex[i]);
    int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    value.data += static_cast<char>(high * 16 + low);
  }
  if (!Unescape(line, value.name) || ValueOf(*current, value.name)) return false;
  current->values.push_back(std::move(value));
  return true;
}

// Pointers into the tree are only held while a line is parsed: each push_back
// may move the children of one key, but 'current' is re-found from the root
// for every key line, and value lines only append values.
bool Parse(const std::string& text, Store& store) {
  std::size_t start = 0;
  std::size_t end = text.find('\n');
  if (end == std::string::npos) return false;
  std::string header = text.substr(0, end);
  std::string expected = std::string(kHeader) + " ";
  if (header.compare(0, expected.size(), expected) != 0 ||
      !ParseNumber(header.substr(expected.size()), store.nextId)) {
    return false;
  }
  Key* current = nullptr;
  start = end + 1;
  while (start < text.size()) {
    end = text.find('\n', start);
    if (end == std::string::npos) return false;  // a store always ends with a newline
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.size() < 2 || line[1] != ' ') return false;
    bool ok = line[0] == 'K'   ? ParseKeyLine(line.substr(2), store, current)
              : line[0] == 'V' ? ParseValueLine(line.substr(2), current)
                               : false;
    if (!ok) return false;
  }
  return true;
}

std::int32_t Load(const std::string& path, Store& store) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kErrorSuccess : kErrorRegistryIoFailed;
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      ::close(fd);
      return kErrorRegistryIoFailed;
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return Parse(text, store) ? kErrorSuccess : kErrorRegistryCorrupt;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t count = ::write(fd, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

// Only the holder of the exclusive lock writes, so one temporary name serves.
std::int32_t Save(const std::string& path, const Store& store) {
  std::string temporary = path + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return kErrorRegistryIoFailed;
  bool ok = WriteAll(fd, Serialize(store)) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return kErrorRegistryIoFailed;
  }
  return kErrorSuccess;
}

enum class Access { Read, Change };

// Runs op(store, changed) on the current store under the lock, and saves the
// store when op changed it. A store that cannot be read is never overwritten.
template <typename Op>
std::int32_t Transact(Access access, Op op) {
  std::string path = StorePath();
  if (path.empty()) return kErrorRegistryIoFailed;
  if (access == Access::Change) MakeParentFolders(path);
  Store store;
  bool changed = false;
  int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) {
    // No folder yet: nothing was ever stored, so a reader sees an empty store.
    if (access == Access::Read && errno == ENOENT) return op(store, changed);
    return kErrorRegistryIoFailed;
  }
  while (::flock(lock, access == Access::Change ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) {
      ::close(lock);
      return kErrorRegistryIoFailed;
    }
  }
  std::int32_t status = Load(path, store);
  if (status == kErrorSuccess) {
    status = op(store, changed);
    if (changed && access == Access::Change) {
      std::int32_t saved = Save(path, store);
      if (saved != kErrorSuccess) status = saved;
    }
  }
  ::close(lock);  // also lets go of the lock
  return status;
}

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
        child = &key->children.back();
      }
      ref->path.push_back(child->name);
      key = child;
    }
    ref->id = key->id;
    return kErrorSuccess;
  });
  if (status == kErrorSuccess) opened = std::move(ref);
  return status;
}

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

void RegistryHandle::Close() {
  if (value_ != 0 && owned_) delete reinterpret_cast<KeyRef*>(value_);
  value_ = 0;
  owned_ = false;
}

// The new handle replaces key only once it is open, so key may be this handle.
std::int32_t RegistryHandle::Open(const std::string& subKey, RegistryHandle& key) const {
  std::unique_ptr<KeyRef> opened;
  std::int32_t status = OpenOrCreate(RefOf(value_, owned_), subKey, false, opened);
  key.Close();
  if (status == kErrorSuccess) {
    key.value_ = reinterpret_cast<std::uintptr_t>(opened.release());
    key.owned_ = true;
  }
  return status;
}

std::int32_t RegistryHandle::Create(const std::string& subKey, RegistryHandle& key) const {
  std::unique_ptr<KeyRef> created;
  std::int32_t status = OpenOrCreate(RefOf(value_, owned_), subKey, true, created);
  key.Close();
  if (status == kErrorSuccess) {
    key.value_ = reinterpret_cast<std::uintptr_t>(created.release());
    key.owned_ = true;
  }
  return status;
}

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

std::int32_t RegistryHandle::SetString(const std::string& name, const std::string& text) const {
  return StoreValue(RefOf(value_, owned_), name, kRegTypeString,
                  std::string(text.c_str(), text.size() + 1));
}

std::int32_t RegistryHandle::SetDword(const std::string& name, std::uint32_t value) const {
  const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                         static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  return StoreValue(RefOf(value_, owned_), name, kRegTypeDword, std::string(bytes, sizeof bytes));
}

std::int32_t RegistryHandle::SetValue(const std::string& name, std::uint32_t type, const std::string& data) const {
  return StoreValue(RefOf(value_, owned_), name, type, data);
}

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
        key->children.erase(it);
        changed = true;
        return kErrorSuccess;
      }
    }
    return kErrorFileNotFound;
  });
}

}  // namespace platform
