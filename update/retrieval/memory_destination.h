#pragma once
// Text mode: the body into a text in memory.
#include <string>

#include "update/retrieval/transfer_destination.h"

class MemoryDestination : public TransferDestination {
 public:
  explicit MemoryDestination(std::string& body) : body_(body) {}

  bool Open(std::uint32_t announced) override;
  bool Take(const char* data, std::size_t size) override;

 private:
  std::string& body_;
};
