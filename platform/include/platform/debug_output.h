#pragma once
#include <string>

namespace platform {
// Text for a developer watching: the debugger output on Win32, standard error on POSIX.
void WriteDebugText(const std::string& text);
}  // namespace platform
