/*
 * Writes each piece to disk and then hands it to the next destination. Open either replaces the
 * file or, when ContinueAt has set a length, replays the kept bytes through the next destinations
 * before new pieces are appended.
 */
#include "update/retrieval/file_destination.h"

#include <memory>
#include <new>

#include "update/common/trace.h"

namespace {
const char kCannotWrite[] = "%s 디렉토리에 더 이상 쓰기가 불가능 합니다.\n";
constexpr std::uint32_t kReplayPiece = 64 * 1024;
}  // namespace

bool FileDestination::Open(std::uint32_t announced) {
  if (have_ > 0) return OpenToContinue(announced);
  if (safe_) {
    // Windows refuses to delete a read-only file, so the attribute is reset first.
    if (platform::SetAttribute(path_, platform::FileAttribute::Normal)) platform::RemoveFile(path_);
    file_ = platform::File::CreateWrite(path_, platform::File::Share::ReadersOnly);
  }
  if (!file_.IsOpen()) {
    Trace(kCannotWrite, path_.c_str());
    return false;
  }
  return next_.Open(announced);
}

bool FileDestination::OpenToContinue(std::uint32_t announced) {
  if (safe_) file_ = platform::File::OpenWriteExisting(path_, platform::File::Share::ReadersOnly);
  // The new bytes start exactly at have_, so a file of another length cannot be continued.
  if (!file_.IsOpen() || file_.Size() != static_cast<std::int64_t>(have_)) {
    Trace(kCannotWrite, path_.c_str());
    file_ = platform::File();
    return false;
  }
  // The announced length is what remains; the next destinations see the whole file.
  std::uint64_t whole = have_ + announced;
  // With 1000 bytes kept and 500 announced, whole is 1500; an unknown or over 32-bit total is
  // passed on as 0, meaning no announced length.
  if (announced == 0 || whole > UINT32_MAX) whole = 0;
  if (!next_.Open(static_cast<std::uint32_t>(whole))) return false;
  std::unique_ptr<char[]> piece(new (std::nothrow) char[kReplayPiece]);
  if (!piece) return false;
  std::uint64_t replayed = 0;
  while (replayed < have_) {
    std::int64_t count = file_.Read(piece.get(), kReplayPiece);
    if (count <= 0 || !next_.Take(piece.get(), static_cast<std::size_t>(count))) return false;
    replayed += static_cast<std::uint64_t>(count);
  }
  return replayed == have_ && file_.SeekToEnd();
}

bool FileDestination::Take(const char* data, std::size_t size) {
  if (!file_.Write(data, static_cast<std::uint32_t>(size))) return false;
  return next_.Take(data, size);
}
