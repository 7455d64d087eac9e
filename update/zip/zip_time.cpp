#include "update/zip/zip_time.h"

#include <ctime>

bool DosTimeToUnix(std::uint16_t dosDate, std::uint16_t dosTime, std::int64_t& unixSeconds) {
  std::tm local{};
  local.tm_year = 80 + (dosDate >> 9);
  local.tm_mon = ((dosDate >> 5) & 0x0F) - 1;
  local.tm_mday = dosDate & 0x1F;
  local.tm_hour = dosTime >> 11;
  local.tm_min = (dosTime >> 5) & 0x3F;
  local.tm_sec = (dosTime & 0x1F) * 2;
  // A zero month or day (an archive written without a time) counts as the first.
  if (local.tm_mon < 0) local.tm_mon = 0;
  if (local.tm_mday == 0) local.tm_mday = 1;
  local.tm_isdst = -1;
  std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) return false;
  unixSeconds = static_cast<std::int64_t>(seconds);
  return true;
}
