/*
 * Formats byte counts and durations. FormatSize picks the unit by power-of-two limits and leaves
 * the rounding to ScaledText, which works in integers; FormatDuration picks its form by length and
 * drops what is smaller than the last part shown.
 */
#include "filecourier/size_format.h"

#include <cstdio>

namespace {

// bytes / 2^shift with `decimals` decimals, rounded half away from zero, in whole
// numbers so that no binary fraction tips a tie either way.
std::string ScaledText(std::uint64_t bytes, unsigned shift, unsigned decimals, const char* unit) {
  std::uint64_t scale = 1;
  for (unsigned i = 0; i < decimals; ++i) scale *= 10;
  const std::uint64_t whole = bytes >> shift;
  const std::uint64_t rest = bytes - (whole << shift);  // below 2^40, so rest * 1000 fits
  std::uint64_t fraction = rest * scale;
  // Adding half a unit before the shift rounds to nearest: 1536 bytes as KB leave 512, and (512 +
  // 512) >> 10 adds 1, giving "2 KB". With shift 0 there is no rest, and shifting by -1 would be
  // undefined.
  if (shift > 0) fraction = (fraction + (std::uint64_t{1} << (shift - 1))) >> shift;
  // Joined into one number so that a rounded-up fraction carries: 2,097,151 bytes give 100 + 100
  // hundredths, "2.00 MB".
  const std::uint64_t scaled = whole * scale + fraction;
  char text[64];
  if (decimals == 0) {
    std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(scaled), unit);
  } else {
    std::snprintf(text, sizeof text, "%llu.%0*llu %s", static_cast<unsigned long long>(scaled / scale),
                  static_cast<int>(decimals), static_cast<unsigned long long>(scaled % scale), unit);
  }
  return text;
}

}  // namespace

// The unit is chosen before rounding, so 1,048,575 bytes show as "1024 KB".
std::string FormatSize(std::uint64_t bytes) {
  if (bytes < (std::uint64_t{1} << 10)) return ScaledText(bytes, 0, 0, "Bytes");
  if (bytes < (std::uint64_t{1} << 20)) return ScaledText(bytes, 10, 0, "KB");
  if (bytes < (std::uint64_t{1} << 30)) return ScaledText(bytes, 20, 2, "MB");
  if (bytes < (std::uint64_t{1} << 40)) return ScaledText(bytes, 30, 2, "GB");
  return ScaledText(bytes, 40, 3, "TB");
}

std::string FormatTwoDigits(std::uint64_t n) {
  char text[32];
  std::snprintf(text, sizeof text, n < 10 ? "0%llu" : "%llu", static_cast<unsigned long long>(n));
  return text;
}

std::string FormatDuration(std::uint64_t seconds) {
  char text[96];
  const auto u = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
  if (seconds == 0) return "?";
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%llu 초", u(seconds));
  } else if (seconds < 3600) {
    std::snprintf(text, sizeof text, "%llu:%s 분", u(seconds / 60), FormatTwoDigits(seconds % 60).c_str());
  } else if (seconds < 86400) {
    // 3661 seconds: 3661 / 3600 = 1 hour, 3661 % 3600 / 60 = 1 minute, shown as "1:01".
    std::snprintf(text, sizeof text, "%llu:%s 시간", u(seconds / 3600),
                  FormatTwoDigits(seconds % 3600 / 60).c_str());
  } else {
    std::snprintf(text, sizeof text, "%llu 일 %llu 시간", u(seconds / 86400), u(seconds % 86400 / 3600));
  }
  return text;
}
