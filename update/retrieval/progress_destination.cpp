#include "update/retrieval/progress_destination.h"

#include <algorithm>

#include "update/retrieval/http_downloader.h"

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
  // One report per piece, and one per percent that a large piece passes.
  for (int step = std::min(shown_ + 1, percent); step <= percent; ++step) owner_.ReportProgress(step);
  shown_ = percent;
  return true;
}
