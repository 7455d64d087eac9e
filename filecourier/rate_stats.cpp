/*
 * Measures speed over periods of just over a second. StartRatePeriod stamps a record's first
 * period; AdvanceRate then adds up blocks and, once the period is over, turns the sum into texts
 * and begins the next. Both read time through ReadTickCount, so an installed clock governs them.
 */
#include "filecourier/rate_stats.h"

#include <atomic>

#include "filecourier/size_format.h"
#include "platform/tick_count.h"

namespace {
RateStats g_rates[2];
std::atomic<TickClock> g_clock{nullptr};
}  // namespace

RateStats& RateRecord(RateDirection direction) { return g_rates[direction == RateSend ? 0 : 1]; }

void ResetRateRecords() {
  g_rates[0] = RateStats();
  g_rates[1] = RateStats();
}

void SetTickClock(TickClock clock) { g_clock = clock; }

std::uint32_t ReadTickCount() {
  const TickClock clock = g_clock;
  return clock ? clock() : platform::TickCount();
}

void StartRatePeriod(RateStats& stats) {
  if (stats.m_bStarted) return;
  stats.m_dwPeriodStart = ReadTickCount();
  stats.m_bStarted = 1;
}

bool AdvanceRate(RateStats& stats, std::uint32_t bytes, std::uint64_t transferred,
                 std::uint64_t fileSize, RateTexts& texts) {
  stats.m_dwBytesInPeriod += bytes;
  const std::uint32_t now = ReadTickCount();
  // Unsigned subtraction stays right when the 32-bit tick count wraps to 0; exactly 1000 ms does
  // not yet end a period.
  if (static_cast<std::uint32_t>(now - stats.m_dwPeriodStart) <= 1000) return false;

  stats.m_dwElapsed = now - stats.m_dwPeriodStart;
  // 3,000,000 bytes in 1500 ms give 2,000,000 a second, shown as "1.91 MB /Sec".
  const double perSecond = static_cast<double>(stats.m_dwBytesInPeriod) * 1000.0 / stats.m_dwElapsed;
  texts.speed = FormatSize(static_cast<std::uint64_t>(perSecond)) + " /Sec";
  stats.m_dwPeriodStart = ReadTickCount();
  texts.amount = FormatSize(transferred);
  // A period without bytes has no speed to divide by: the time left is unknown.
  std::uint64_t secondsLeft = 0;
  if (perSecond > 0 && fileSize > transferred) {
    const double left = static_cast<double>(fileSize - transferred) / perSecond;
    // Converting a double beyond the 64-bit range is undefined, hence the cap.
    secondsLeft = left < 1.8e19 ? static_cast<std::uint64_t>(left) : UINT64_MAX;
  }
  texts.timeLeft = FormatDuration(secondsLeft);
  stats.m_dwBytesInPeriod = 0;
  return true;
}
