/*
 * Tables of exact texts for sizes, durations and two-digit numbers, with inputs on both sides of
 * the points where the unit or the rounding changes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "filecourier/size_format.h"

namespace {

struct SizeCase {
  std::uint64_t bytes;
  const char* text;
};

// The unit is chosen before rounding, so one byte short of a MB reads 1024 KB, not 1.00 MB.
// UINT64_MAX is a hair under 16777216 TB and rounds up to it.
TEST(FormatSize, EachUnitAtItsBorders) {
  const std::uint64_t kGiB = std::uint64_t{1} << 30;
  const SizeCase cases[] = {
      {0, "0 Bytes"},
      {1023, "1023 Bytes"},
      {1024, "1 KB"},
      {1536, "2 KB"},  // a tie rounds up...
      {2560, "3 KB"},  // ...also where round-half-even would go down
      {1048575, "1024 KB"},
      {1048576, "1.00 MB"},
      {1048576 + 5242, "1.00 MB"},   // 1.004999...
      {1048576 + 5243, "1.01 MB"},   // 1.005000...
      {kGiB - 1, "1024.00 MB"},
      {kGiB, "1.00 GB"},
      {3000000000u, "2.79 GB"},
      {std::uint64_t{1} << 40, "1.000 TB"},
      {(std::uint64_t{1} << 40) * 3 / 2, "1.500 TB"},
      {UINT64_MAX, "16777216.000 TB"},
  };
  for (const SizeCase& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

struct DurationCase {
  std::uint64_t seconds;
  const char* text;
};

// Zero gives a question mark, not a zero time. From one day up only days and hours show: 90061 is
// 86400 + 3600 + 61, and the last 61 seconds are dropped.
TEST(FormatDuration, EachRangeAtItsBorders) {
  const DurationCase cases[] = {
      {0, "?"},
      {1, "1 초"},
      {59, "59 초"},
      {60, "1:00 분"},
      {61, "1:01 분"},
      {3599, "59:59 분"},
      {3600, "1:00 시간"},
      {3659, "1:00 시간"},  // seconds below a whole minute are dropped
      {86399, "23:59 시간"},
      {86400, "1 일 0 시간"},
      {90061, "1 일 1 시간"},
  };
  for (const DurationCase& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

// Two digits are a minimum width, so 123 comes out whole.
TEST(FormatTwoDigits, LeadingZeroBelowTen) {
  EXPECT_EQ(FormatTwoDigits(0), "00");
  EXPECT_EQ(FormatTwoDigits(9), "09");
  EXPECT_EQ(FormatTwoDigits(10), "10");
  EXPECT_EQ(FormatTwoDigits(123), "123");
}

}  // namespace
