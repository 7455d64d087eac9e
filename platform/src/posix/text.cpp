#include "platform/text.h"

namespace platform {

unsigned AnsiCodePage() { return 949; }

// Code page 949 (Unified Hangul Code): lead bytes 0x81 to 0xFE.
bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

}  // namespace platform
