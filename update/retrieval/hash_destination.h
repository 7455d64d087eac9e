#pragma once
// The SHA-256 of a file transfer's body, taken from each piece after the file
// has written it, so that an archive is hashed as it arrives, never read again.
// The hash of a piece runs on a thread of its own while the next piece is
// read, written and reported: under Wine the system's SHA-256 costs more than
// all the rest of a piece.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/crypto.h"
#include "update/retrieval/transfer_destination.h"

class HashDestination : public TransferDestination {
 public:
  explicit HashDestination(TransferDestination& next);
  ~HashDestination() override;
  HashDestination(const HashDestination&) = delete;
  HashDestination& operator=(const HashDestination&) = delete;

  bool Open(std::uint32_t announced) override;
  bool Take(const char* data, std::size_t size) override;
  // The lower-case hex digest of every piece taken; empty when the system cannot hash.
  std::string FinishHex();

 private:
  void HashPieces();
  // Once it returns, the hasher has taken every piece handed to it and ended.
  void StopHasher();

  TransferDestination& next_;
  platform::Sha256 hash_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::string piece_;    // the hasher's while full_
  bool full_ = false;
  bool ending_ = false;
  std::thread hasher_;  // not running: each piece is hashed in Take
};
