#pragma once
// Where the body of a transfer goes, piece by piece. Destinations compose: one
// that keeps the bytes may hand each kept piece on to the next (a file to its
// progress report, for instance).
#include <cstddef>
#include <cstdint>

class TransferDestination {
 public:
  virtual ~TransferDestination() = default;
  // Called once the answer is known to carry a body to keep, with its
  // announced length (0: none). False fails the transfer.
  virtual bool Open(std::uint32_t announced) = 0;
  // One piece of the body, taken before the next is read. False fails the
  // transfer, with no text of the transfer's own.
  virtual bool Take(const char* data, std::size_t size) = 0;
};
