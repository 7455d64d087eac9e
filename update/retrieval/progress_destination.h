#pragma once
// The progress of a file transfer in percent of the announced length, told
// after each piece that raised it (a piece that leaves the percent as it was
// tells nothing: the bar would not move); nothing without an announced length
// or without a callback.
#include <cstdint>
#include <functional>

#include "update/retrieval/transfer_destination.h"

class ProgressDestination : public TransferDestination {
 public:
  explicit ProgressDestination(const std::function<void(int)>& report) : report_(report) {}

  bool Open(std::uint32_t announced) override;
  bool Take(const char* data, std::size_t size) override;

 private:
  const std::function<void(int)>& report_;
  std::uint32_t announced_ = 0;
  std::uint64_t received_ = 0;
  int shown_ = 0;  // the last percent reported
};
