/*
 * Plays a sending peer on its own thread, so a test can run the receiver meanwhile. Listening
 * begins before the thread starts; completion is flagged only once an acknowledgement equals the
 * full size.
 */
#include "filecourier/continuing_sender.h"

#include <algorithm>

#include "filecourier/dialog_run.h"

namespace tarvo_test {

ContinuingSender::ContinuingSender(const std::string& bytes, std::size_t block, bool checks) {
  listening_ = peer_.Listen();
  thread_ = std::thread([this, bytes, block, checks] {
    if (!listening_ || !peer_.Accept()) return;
    std::uint64_t acknowledged = 0;
    std::uint32_t ack = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
      const std::size_t n = std::min(block ? block : bytes.size(), bytes.size() - pos);
      if (!peer_.SendBytes(bytes.substr(pos, n))) return;
      pos += n;
      // With a block size, each block waits until acknowledgements reach the position sent. Block
      // 0 sends everything at once and leaves the reading to the loop below.
      while (block && acknowledged < pos) {
        if (!peer_.ReceiveAck(ack)) return;
        if (checks && ack > pos) return peer_.Wake();  // "ack beyond position": the connection ends
        acknowledged = ack;
      }
    }
    while (acknowledged != bytes.size()) {
      if (!peer_.ReceiveAck(ack)) return;
      if (checks && ack > bytes.size()) return peer_.Wake();
      acknowledged = ack;
    }
    completed_ = true;
  });
}

ContinuingSender::~ContinuingSender() {
  peer_.Wake();  // the thread may be blocked on the connection: it ends, then the socket closes
  thread_.join();
  peer_.Close();
}

bool ContinuingSender::Completed() {
  return PollUntil([this] { return completed_.load(); });
}

}  // namespace tarvo_test
