#pragma once
// A sender that never jumps, as other clients are: from offset 0 to the end, in
// blocks that each wait for an acknowledgement covering them (block 0: no
// waiting), then until the whole file is acknowledged. It runs on a thread of
// its own against one receiver. One that checks stops (closes the connection)
// at an acknowledgement beyond what it has sent, as some clients do.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "filecourier/raw_peer.h"

namespace tarvo_test {

class ContinuingSender {
 public:
  ContinuingSender(const std::string& bytes, std::size_t block, bool checks = false);
  ~ContinuingSender();
  ContinuingSender(const ContinuingSender&) = delete;
  ContinuingSender& operator=(const ContinuingSender&) = delete;

  std::uint32_t Port() const { return peer_.Port(); }
  // Waits (generously) until the whole file was acknowledged.
  bool Completed();

 private:
  RawPeer peer_;
  bool listening_ = false;
  std::atomic<bool> completed_{false};
  std::thread thread_;
};

}  // namespace tarvo_test
