#pragma once
// Multi-byte text in the system's ANSI code page (949, Korean, where the
// programs run). Every text of the programs is such a byte string.
#include <cstddef>
#include <string>

namespace platform {

// True when the byte starts a double-byte character of the ANSI code page.
bool IsLeadByte(unsigned char byte);

// Position of the last backslash that is a character of its own, never the
// second byte of a double-byte character; npos when there is none.
std::size_t FindLastBackslash(const std::string& text);

// A name in the OEM code page, in the ANSI code page (OemToCharBuffA; on POSIX
// both are 949 and the text passes unchanged). Not "OemToAnsi": <windows.h>
// makes that name a macro.
std::string OemTextToAnsi(const std::string& text);

// UTF-8 text in the ANSI code page. A character the code page lacks, and a
// byte that is no UTF-8, becomes '?'.
std::string Utf8ToAnsi(const std::string& text);

}  // namespace platform
