/*
 * Milliseconds of the monotonic clock, cut to 32 bits, so the count wraps after about 49.7 days.
 */
#include "platform/tick_count.h"

#include <time.h>

namespace platform {
std::uint32_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}
}  // namespace platform
