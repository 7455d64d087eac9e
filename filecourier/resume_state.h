#pragma once
// What a receive knows of the temporary file it found, and how it tells a
// sender that jumps to the acknowledged length (a copy of this program) from
// one that goes on from where it was (other clients).
//
// Whatever sends, its first bytes come from offset 0. With a file of L bytes
// that many bytes past the first block, the receiver's first acknowledgement
// invites a jump to I = L - kResumeOverlap. Then the bytes after the first
// block either come from I (the sender jumped: they must equal the file's last
// kResumeOverlap bytes) or go on from the end of the first block (they must
// equal the file there). Acknowledgements name the jumped count, which is never
// below the other, so a sender waiting for each one never stalls. Only a
// hypothesis the file confirms is followed; a jump is taken only when going on
// did not match, so a file the sender does not continue is never completed,
// and a sender that jumped delivers too few bytes for a receive that assumed it
// went on to complete.
#include <atomic>
#include <cstdint>

constexpr std::uint64_t kResumeOverlap = 8192;

enum class ReceiveMode {
  Plain,       // writing every byte at the end of the file
  Verify,      // the stream goes on from 0: compared with the file up to its end, then written
  Hypotheses,  // after the invitation: both candidates still compared
  Jumped,      // the sender continued from the invitation: bytes past the file's end are written
};

struct ResumeState {
  ReceiveMode mode = ReceiveMode::Plain;
  std::uint64_t invitation = 0;  // I: the count of the first acknowledgement, 0 for none
  std::uint64_t firstBlock = 0;  // the sender's first block: min(8192, size)
  // Bytes that came over the connection: the worker counts, other threads may look.
  std::atomic<std::uint64_t> streamed{0};
  std::uint64_t lastAck = 0;     // the last acknowledged count (they never go back)
  bool continuing = true;        // the stream may go on from the end of the first block
  bool jumping = true;           // the stream may have jumped to the invitation
  bool created = false;          // this run made the file, and has written nothing to it

  // Back to the values above.
  void Reset() {
    mode = ReceiveMode::Plain;
    invitation = 0;
    firstBlock = 0;
    streamed = 0;
    lastAck = 0;
    continuing = true;
    jumping = true;
    created = false;
  }
};
