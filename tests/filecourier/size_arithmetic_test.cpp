// Counts at and around 2^32: what the acknowledgements carry, what a sender
// makes of them, and what the dialog shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "filecourier/dcc_engine.h"
#include "filecourier/rate_stats.h"
#include "filecourier/size_format.h"

namespace {

constexpr std::uint64_t k2To32 = std::uint64_t{1} << 32;

TEST(Acknowledgement, CarriesTheLow32BitsMostSignificantFirst) {
  const struct {
    std::uint64_t count;
    unsigned char bytes[4];
  } cases[] = {
      {0, {0, 0, 0, 0}},
      {8192, {0, 0, 0x20, 0}},
      {k2To32 - 1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {k2To32, {0, 0, 0, 0}},
      {k2To32 + 1000, {0, 0, 0x03, 0xE8}},
      {3 * k2To32 + 0x01020304, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    unsigned char ack[4];
    EncodeAck(c.count, ack);
    EXPECT_EQ(std::memcmp(ack, c.bytes, 4), 0) << c.count;
    EXPECT_EQ(DecodeAck(ack), static_cast<std::uint32_t>(c.count)) << c.count;
  }
}

TEST(Acknowledgement, NamesTheFirstCountFromTheLastWithItsLowBits) {
  const struct {
    std::uint32_t ack;
    std::uint64_t last, count;
  } cases[] = {
      {8192, 0, 8192},
      {0xFFFFFFFFu, k2To32 - 8192, k2To32 - 1},
      {0, k2To32 - 8192, k2To32},
      {1000, k2To32 - 8192, k2To32 + 1000},
      {1000, k2To32 + 1000, k2To32 + 1000},  // the same again
      {5000, 3 * k2To32 + 4000, 3 * k2To32 + 5000},
      {4000, 8192, 8192 + k2To32 - 4192},  // a step back reads as far ahead: never a count sent
  };
  for (const auto& c : cases) EXPECT_EQ(AcknowledgedCount(c.ack, c.last), c.count) << c.ack << " after " << c.last;
}

TEST(Display, RealSizesAndProgressAbove4GiB) {
  EXPECT_EQ(FormatSize(k2To32 + 1000), "4.00 GB");
  EXPECT_EQ(FormatSize(8 * k2To32), "32.00 GB");
  EXPECT_EQ(ProgressPercent(k2To32, k2To32 + 1000), 99);
  EXPECT_EQ(ProgressPercent(k2To32 / 2, k2To32 + 1000), 49);
  EXPECT_EQ(ProgressPercent(k2To32 + 1000, k2To32 + 1000), 100);
  EXPECT_EQ(ProgressPercent(1000, k2To32 + 1000), 0);  // not the low 32 bits' 100

  // The amount and the time left from counts past 2^32.
  static std::uint32_t now = 0;
  SetTickClock([] { return now; });
  RateStats stats;
  StartRatePeriod(stats);
  now = 2000;
  RateTexts texts;
  ASSERT_TRUE(AdvanceRate(stats, 1u << 30, k2To32 + 1000, 2 * k2To32, texts));
  EXPECT_EQ(texts.amount, "4.00 GB");
  EXPECT_EQ(texts.speed, "512.00 MB /Sec");
  EXPECT_EQ(texts.timeLeft, "7 초");
  SetTickClock(nullptr);
}

}  // namespace
