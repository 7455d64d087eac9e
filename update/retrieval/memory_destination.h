#pragma once
// Text mode: the body into a text in memory, up to a bound. A body beyond it
// fails the transfer before more than the bound is held.
#include <cstddef>
#include <string>

#include "update/retrieval/transfer_destination.h"

class MemoryDestination : public TransferDestination {
 public:
  MemoryDestination(std::string& body, std::size_t limit) : body_(body), limit_(limit) {}

  bool Open(std::uint32_t announced) override;
  bool Take(const char* data, std::size_t size) override;
  // The body, announced or as it came, was larger than the bound.
  bool Overflowed() const { return overflowed_; }

 private:
  std::string& body_;
  std::size_t limit_;
  bool overflowed_ = false;
};
