#pragma once
// File mode: the body into a file of the download folder. Each piece is
// written before it goes on to the next destination and before the next read,
// so a body that breaks off stays on disk as far as it came.
#include <cstdint>
#include <string>
#include <utility>

#include "platform/fs.h"
#include "update/retrieval/transfer_destination.h"

class FileDestination : public TransferDestination {
 public:
  // `safe` false: the path may leave the folder and is never opened.
  FileDestination(std::string path, bool safe, TransferDestination& next)
      : path_(std::move(path)), safe_(safe), next_(next) {}

  // The body goes on after the file's first `have` bytes (an answer 206 from
  // there): Open keeps them and hands them through the next destinations
  // first, so that a hash covers the whole file and the progress starts where
  // the file ends. Set before Open; 0 (the default) starts a new file.
  void ContinueAt(std::uint64_t have) { have_ = have; }
  // Replaces an older copy, read-only or not, and opens the path for writing;
  // or, after ContinueAt, opens the existing file at its end.
  bool Open(std::uint32_t announced) override;
  bool Take(const char* data, std::size_t size) override;
  // Closes the file, so that the owner may open it.
  void Close() { file_ = platform::File(); }

 private:
  bool OpenToContinue(std::uint32_t announced);

  std::string path_;
  bool safe_;
  TransferDestination& next_;
  platform::File file_;
  std::uint64_t have_ = 0;
};
