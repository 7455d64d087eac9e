#include <map>
#include <mutex>

#include "common/registered_strings.h"
#include "platform/resources.h"

namespace platform {
namespace {

struct Table {
  std::mutex lock;
  std::map<unsigned, std::string> strings;
};

// Made on first use, so that a program may register from a static initialiser.
Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

void RegisterResourceStrings(const ResourceString* strings, std::size_t count) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  for (std::size_t i = 0; i < count; ++i) {
    table.strings[strings[i].id] = strings[i].text ? strings[i].text : "";
  }
}

bool FindRegisteredString(unsigned id, std::string& text) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> hold(table.lock);
  auto found = table.strings.find(id);
  if (found == table.strings.end()) return false;
  text = found->second;
  return true;
}

}  // namespace platform
