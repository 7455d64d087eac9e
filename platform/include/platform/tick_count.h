#pragma once
#include <cstdint>

namespace platform {
// Milliseconds since some fixed moment, wrapping at 2^32 (GetTickCount).
std::uint32_t TickCount();
}  // namespace platform
