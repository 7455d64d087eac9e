#pragma once
// File mode: the body into a file of the download folder. Each piece is
// written before it goes on to the next destination and before the next read,
// so a body that breaks off stays on disk as far as it came.
#include <string>
#include <utility>

#include "platform/fs.h"
#include "update/retrieval/transfer_destination.h"

class FileDestination : public TransferDestination {
 public:
  // `safe` false: the path may leave the folder and is never opened.
  FileDestination(std::string path, bool safe, TransferDestination& next)
      : path_(std::move(path)), safe_(safe), next_(next) {}

  // Replaces an older copy, read-only or not, and opens the path for writing.
  bool Open(std::uint32_t announced) override;
  bool Take(const char* data, std::size_t size) override;
  // Closes the file, so that the owner may open it.
  void Close() { file_ = platform::File(); }

 private:
  std::string path_;
  bool safe_;
  TransferDestination& next_;
  platform::File file_;
};
