#include <gtest/gtest.h>

#include <cstdint>
#include <deque>

#include "filecourier/rate_stats.h"

namespace {

// The tick count as a script: each reading takes the next value, and the last
// one repeats.
std::deque<std::uint32_t> g_ticks;
std::uint32_t ScriptedTick() {
  const std::uint32_t now = g_ticks.front();
  if (g_ticks.size() > 1) g_ticks.pop_front();
  return now;
}

class RateTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetRateRecords();
    SetTickClock(ScriptedTick);
  }
  void TearDown() override { SetTickClock(nullptr); }

  bool Advance(std::uint32_t tick, std::uint32_t bytes) {
    g_ticks = {tick};
    return AdvanceRate(stats, bytes, transferred, fileSize, texts);
  }

  RateStats& stats = RateRecord(RateReceive);
  std::uint64_t transferred = 0;
  std::uint64_t fileSize = 0;
  RateTexts texts;
};

TEST_F(RateTest, FirstSecondGivesNoTexts) {
  g_ticks = {5000};
  StartRatePeriod(stats);
  EXPECT_FALSE(Advance(5500, 8192));
  EXPECT_FALSE(Advance(6000, 8192));  // exactly one second is not yet more than one
  EXPECT_TRUE(texts.speed.empty());
  EXPECT_TRUE(texts.amount.empty());
  EXPECT_TRUE(texts.timeLeft.empty());
  EXPECT_EQ(stats.m_dwBytesInPeriod, 16384u);
}

TEST_F(RateTest, PeriodGivesSpeedAmountAndTimeLeft) {
  g_ticks = {0};
  StartRatePeriod(stats);
  transferred = 2048;
  fileSize = 2048 + 1024 * 90;
  EXPECT_FALSE(Advance(1000, 1024));
  ASSERT_TRUE(Advance(2000, 1024));  // 2048 bytes in 2 s
  EXPECT_EQ(texts.speed, "1 KB /Sec");
  EXPECT_EQ(texts.amount, "2 KB");
  EXPECT_EQ(texts.timeLeft, "1:30 분");
  EXPECT_EQ(stats.m_dwElapsed, 2000u);
  EXPECT_EQ(stats.m_dwBytesInPeriod, 0u);
}

TEST_F(RateTest, NextPeriodStartsAtAFreshReading) {
  g_ticks = {0};
  StartRatePeriod(stats);
  fileSize = 1 << 20;
  g_ticks = {1500, 1600};  // the block's reading, then the new period's start
  ASSERT_TRUE(AdvanceRate(stats, 4096, transferred, fileSize, texts));
  EXPECT_EQ(stats.m_dwPeriodStart, 1600u);
  EXPECT_FALSE(Advance(2550, 4096));  // 950 ms after the fresh reading
  EXPECT_TRUE(Advance(2601, 4096));
  EXPECT_EQ(texts.speed, "8 KB /Sec");  // 8192 bytes in 1001 ms
}

TEST_F(RateTest, PeriodWithoutBytesShowsUnknownTimeLeft) {
  g_ticks = {0};
  StartRatePeriod(stats);
  transferred = 100;
  fileSize = 200;
  ASSERT_TRUE(Advance(1500, 0));
  EXPECT_EQ(texts.speed, "0 Bytes /Sec");
  EXPECT_EQ(texts.timeLeft, "?");
  EXPECT_EQ(texts.amount, "100 Bytes");
}

TEST_F(RateTest, TickCountWrapsAround) {
  g_ticks = {0xFFFFFF00u};
  StartRatePeriod(stats);
  fileSize = 1 << 20;
  EXPECT_FALSE(Advance(0x000002E8u, 500));  // 1000 ms later, across the wrap
  ASSERT_TRUE(Advance(0x000002E9u, 501));
  EXPECT_EQ(stats.m_dwElapsed, 1001u);
  EXPECT_EQ(texts.speed, "1000 Bytes /Sec");
}

TEST_F(RateTest, PeriodStartIsSetOnce) {
  g_ticks = {100};
  StartRatePeriod(stats);
  g_ticks = {900};
  StartRatePeriod(stats);
  EXPECT_EQ(stats.m_dwPeriodStart, 100u);
  EXPECT_EQ(RateRecord(RateSend).m_bStarted, 0);  // each direction has its own record
}

}  // namespace
