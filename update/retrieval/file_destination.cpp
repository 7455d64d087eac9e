#include "update/retrieval/file_destination.h"

#include "update/common/trace.h"

namespace {
const char kCannotWrite[] = "%s 디렉토리에 더 이상 쓰기가 불가능 합니다.\n";
}  // namespace

bool FileDestination::Open(std::uint32_t announced) {
  if (safe_) {
    if (platform::SetAttribute(path_, platform::FileAttribute::Normal)) platform::RemoveFile(path_);
    file_ = platform::File::CreateWrite(path_, platform::File::Share::ReadersOnly);
  }
  if (!file_.IsOpen()) {
    Trace(kCannotWrite, path_.c_str());
    return false;
  }
  return next_.Open(announced);
}

bool FileDestination::Take(const char* data, std::size_t size) {
  if (!file_.Write(data, static_cast<std::uint32_t>(size))) return false;
  return next_.Take(data, size);
}
