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
  // One report per piece that moves the bar: each is a synchronous message to
  // the dialog's thread, which under Wine costs milliseconds.
  if (percent > shown_) owner_.ReportProgress(percent);
  shown_ = std::max(shown_, percent);
  return true;
}
