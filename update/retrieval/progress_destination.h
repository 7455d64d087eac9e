#pragma once
// The progress of a file transfer in percent of the announced length, sent to
// the owner's window after each piece that raised it (a piece that leaves the
// percent as it was sends nothing: the bar would not move); nothing without
// an announced length.
#include <cstdint>

#include "update/retrieval/transfer_destination.h"

class HttpDownloader;

class ProgressDestination : public TransferDestination {
 public:
  explicit ProgressDestination(HttpDownloader& owner) : owner_(owner) {}

  bool Open(std::uint32_t announced) override;
  bool Take(const char* data, std::size_t size) override;

 private:
  HttpDownloader& owner_;
  std::uint32_t announced_ = 0;
  std::uint64_t received_ = 0;
  int shown_ = 0;  // the last percent reported
};
