#include "update/retrieval/progress_destination.h"

#include <algorithm>

bool ProgressDestination::Open(std::uint32_t announced) {
  announced_ = announced;
  received_ = 0;
  shown_ = 0;
  return true;
}

bool ProgressDestination::Take(const char*, std::size_t size) {
  received_ += size;
  if (announced_ == 0) return true;
  // More bytes than announced never show as more than all of them.
  int percent = static_cast<int>(std::min<std::uint64_t>(received_ * 100 / announced_, 100));
  if (percent > shown_ && report_) report_(percent);
  shown_ = std::max(shown_, percent);
  return true;
}
