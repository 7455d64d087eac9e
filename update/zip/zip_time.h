#pragma once
// MS-DOS date and time of ZIP entries, which hold local time.
#include <cstdint>

// The DOS date and time in seconds since 1970 (UTC), taking them as local
// time; false when the system cannot place them.
bool DosTimeToUnix(std::uint16_t dosDate, std::uint16_t dosTime, std::int64_t& unixSeconds);
