#pragma once
// The running program's string table.
#include <cstddef>
#include <string>

namespace platform {

struct ResourceString {
  unsigned id;
  const char* text;  // in the ANSI code page, like every text of the programs
};

// Adds strings to the program's table, replacing those with the same ids. The
// POSIX programs register their table at start; the Win32 ones carry it in their
// resources, where a registered string only answers an id they lack.
void RegisterResourceStrings(const ResourceString* strings, std::size_t count);

// The string with that id (LoadStringA from the program's own module on Win32);
// empty when there is none.
std::string LoadResourceString(unsigned id);

}  // namespace platform
