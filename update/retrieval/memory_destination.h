#pragma once
// Text mode: the body into a text in memory.
#include <string>

#include "update/retrieval/transfer_destination.h"

class MemoryDestination : public TransferDestination {
 public:
  // The longest body kept: past it the transfer fails, so a server that never
  // ends its answer cannot fill the memory before the caller's time-out.
  static constexpr std::size_t kMaxBody = 1u << 20;

  explicit MemoryDestination(std::string& body) : body_(body) {}

  bool Open(std::uint32_t announced) override;
  bool Take(const char* data, std::size_t size) override;

 private:
  std::string& body_;
};
