#include "update/retrieval/progress_destination.h"

#include <algorithm>

#include "update/retrieval/http_downloader.h"

bool ProgressDestination::Open(std::uint32_t announced) {
  announced_ = announced;
  received_ = 0;
  return true;
}

bool ProgressDestination::Take(const char*, std::size_t size) {
  received_ += size;
  if (announced_ == 0) return true;
  // More bytes than announced never show as more than all of them.
  std::uint64_t percent = std::min<std::uint64_t>(received_ * 100 / announced_, 100);
  owner_.ReportProgress(static_cast<int>(percent));
  return true;
}
