#pragma once
// Paces a step's progress to about 30 reports a second: a thousand small
// entries or a fast download must not flood the dialog's queue. The first
// report of a step and its 100 always go; a percent already shown never does.
#include <cstdint>

#include "platform/tick_count.h"

class ProgressPace {
 public:
  // True when the percent is to be reported now.
  bool Take(int percent) {
    const std::uint32_t now = platform::TickCount();
    if (percent == m_nShown || (percent < 100 && m_bReported && now - m_nLast < kPaceMs)) return false;
    m_nShown = percent;
    m_nLast = now;
    m_bReported = true;
    return true;
  }

 private:
  static constexpr std::uint32_t kPaceMs = 33;
  int m_nShown = 0;
  std::uint32_t m_nLast = 0;
  bool m_bReported = false;
};
