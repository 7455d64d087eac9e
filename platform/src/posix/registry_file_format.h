#pragma once
// The stand-in registry's file: a header line with the next key id, then one
// line per key ("K <root> <id> <path>", parents first) followed by its values
// ("V <type> x<hex bytes> <name>"). Names and paths are escaped so that a line
// splits on blanks and a path on backslashes.
#include <string>

#include "posix/registry_tree.h"

namespace platform::registry_store {

std::string Serialize(const Store& store);
// False for a text that is not a whole, well-formed store; store is then
// partly filled and must not be used.
bool Parse(const std::string& text, Store& store);

}  // namespace platform::registry_store
