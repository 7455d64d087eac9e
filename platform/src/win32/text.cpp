#include "platform/text.h"

#include "win32/windows_support.h"

namespace platform {

unsigned AnsiCodePage() { return GetACP(); }

bool IsLeadByte(unsigned char byte) { return IsDBCSLeadByteEx(CP_ACP, byte) != FALSE; }

}  // namespace platform
