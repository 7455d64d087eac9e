/*
 * Returns milliseconds since Windows started; the 32-bit count wraps to zero after about 49.7
 * days.
 */
#include "platform/tick_count.h"

#include "win32/windows_support.h"

namespace platform {
std::uint32_t TickCount() { return GetTickCount(); }
}  // namespace platform
