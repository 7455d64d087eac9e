#pragma once
// The SHA-256 of a file transfer's body, taken from each piece after the file
// has written it, so that an archive is hashed as it arrives, never read again.
#include <string>

#include "platform/crypto.h"
#include "update/retrieval/transfer_destination.h"

class HashDestination : public TransferDestination {
 public:
  explicit HashDestination(TransferDestination& next) : next_(next) {}

  bool Open(std::uint32_t announced) override;
  bool Take(const char* data, std::size_t size) override;
  // The lower-case hex digest of every piece taken; empty when the system cannot hash.
  std::string FinishHex() { return hash_.FinishHex(); }

 private:
  TransferDestination& next_;
  platform::Sha256 hash_;
};
