#pragma once
// Names from the network (a download's file name, an archive entry's path
// segments) that would mean something other than a file in the folder: a NUL
// or another control byte, or a Windows device name (CON, PRN, AUX, NUL,
// COM0-9, LPT0-9, COM and LPT with a superscript digit, CONIN$, CONOUT$), in any
// case, with or without an extension. Such a name is treated like a
// destination that cannot be opened.
#include <string>

namespace platform {

// True when the one name (a single path segment) is unsafe.
bool IsUnsafeName(const std::string& name);

}  // namespace platform
