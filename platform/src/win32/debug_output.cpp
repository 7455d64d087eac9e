/*
 * Sends text to the debugger, up to its first NUL.
 */
#include "platform/debug_output.h"

#include "win32/windows_support.h"

namespace platform {
void WriteDebugText(const std::string& text) { OutputDebugStringA(text.c_str()); }
}  // namespace platform
