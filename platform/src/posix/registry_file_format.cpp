/*
 * Turns the in-memory store into text and back. Serialize walks each root depth first, which puts
 * a parent's line before its children's and a key's values right after the key. Parse depends on
 * that order: it remembers the key of the last key line and adds value lines to it. A line that
 * does not fit is refused, not repaired, and fails the whole text.
 */
#include "posix/registry_file_format.h"

#include <cstdint>
#include <utility>

namespace platform::registry_store {
namespace {

// Parse demands exactly this text and a blank, so a change here makes existing files unreadable.
constexpr const char* kHeader = "tarvo-registry 1";

// Names and paths are byte strings; spaces, control bytes, '%' and '\\' are
// written as %XX so that a line splits on blanks and a path on backslashes.
void AppendEscaped(std::string& out, const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  // Unsigned, so that bytes from 0x80 up are not taken for control bytes and the shift gives an
  // index from 0 to 15. "My App" becomes "My%20App".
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
    // Both digits must be there: "%4" at the end is refused.
    if (i + 2 >= text.size()) return false;
    int high = HexDigit(text[i + 1]);
    int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// path is one buffer shared by the whole recursion and already escaped; each child appends its
// name and the caller cuts it back. A root's path is empty, so its line ends in a blank.
void WriteKey(std::string& out, int root, std::string& path, const Key& key) {
  out += "K " + std::to_string(root) + " " + std::to_string(key.id) + " " + path + "\n";
  for (const Value& value : key.values) {
    // The x keeps the field from being empty when a value has no data, so the blanks still split
    // the line correctly.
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

bool ParseNumber(const std::string& text, std::uint64_t& number) {
  // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so the sum below
  // cannot overflow.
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
  // Only the last name of the path is created; the ones before it must exist already. An empty
  // path means the root's own line, whose id has to be 0.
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
  // One x and two digits per byte make an odd length: "x4142" has five characters and gives the
  // two bytes 41 and 42.
  if (hex.empty() || hex[0] != 'x' || hex.size() % 2 != 1) return false;
  Value value;
  value.type = static_cast<std::uint32_t>(type);
  for (std::size_t i = 1; i < hex.size(); i += 2) {
    int high = HexDigit(hex[i]);
    int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    value.data += static_cast<char>(high * 16 + low);
  }
  // The rest of the line is the name. It may be empty, but may not match a name the key already
  // has.
  if (!Unescape(line, value.name) || ValueOf(*current, value.name)) return false;
  current->values.push_back(std::move(value));
  return true;
}

}  // namespace

std::string Serialize(const Store& store) {
  std::string out = std::string(kHeader) + " " + std::to_string(store.nextId) + "\n";
  for (int i = 0; i < kRootCount; ++i) {
    std::string path;
    WriteKey(out, i, path, store.roots[i]);
  }
  return out;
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
  // Stays null until the first key line, so a value line before it is refused.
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

}  // namespace platform::registry_store
