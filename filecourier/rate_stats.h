#pragma once
// Speed periods of the transfer display: one record per direction, process-wide,
// used by the worker thread only.
#include <cstdint>
#include <string>

enum RateDirection { RateSend = 0, RateReceive = 1 };

struct RateStats {
  std::uint32_t m_dwPeriodStart = 0;    // tick count, ms
  std::uint32_t m_dwBytesInPeriod = 0;
  std::uint32_t m_dwElapsed = 0;        // ms, length of the period that just ended
  int m_bStarted = 0;
};

// The direction's record.
RateStats& RateRecord(RateDirection direction);
// Both records back to their first state (a fresh process).
void ResetRateRecords();

// The tick count behind the periods; tests script it. nullptr: the system's.
using TickClock = std::uint32_t (*)();
void SetTickClock(TickClock clock);
std::uint32_t ReadTickCount();

// Sets the period start once; later calls do nothing.
void StartRatePeriod(RateStats& stats);

// What the dialog shows when a period ends.
struct RateTexts {
  std::string amount;    // "%s" FormatSize of the bytes moved so far
  std::string timeLeft;  // FormatDuration, "?" when nothing moved in the period
  std::string speed;     // "%s /Sec"
};
// Counts the block; when more than a second has passed since the period began,
// ends the period, fills the texts, starts the next one and returns true.
bool AdvanceRate(RateStats& stats, std::uint32_t bytes, std::uint64_t transferred,
                 std::uint64_t fileSize, RateTexts& texts);
