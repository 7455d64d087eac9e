#pragma once
// What a receive knows of the temporary file it found, and how it tells a
// sender that jumps to the acknowledged length (a copy of this program) from
// one that goes on from where it was (other clients).
//
// Whatever sends, its first bytes come from offset 0. With a file of L bytes
// that many bytes past the first block (F bytes), the first acknowledgement
// invites a jump to I = L - kResumeOverlap (at most 2^32 - 1). From then on
// two readings of the stream are weighed, and each is followed only while the
// bytes allow it:
//  - "went on": the stream is the offer from 0. While it equals the file, the
//    file is this offer's partial copy; from the first difference on the file
//    is another one, and the stream is kept in a file beside it.
//  - "jumped": the stream is the first block, then the offer from I. Its bytes
//    up to E = F + (L - I) must equal the file from I to its end, and it is
//    whole at C = F + (size - I) bytes: any byte past C disproves it.
// Nothing that a later byte could show to be wrong goes into the found file.
// While a jump is possible and the stream passes E (or as soon as it differs
// from the file), the stream is kept in a file beside the found one: that is
// the "went on" copy, and its bytes from E on are the jumped reading's too.
// A jumped reading that reaches C is acknowledged as all but its last byte;
// a sender that went on has bytes left in flight, or sends its next block on
// that acknowledgement. After a quiet second the whole size follows, and the
// jump is confirmed only when the sender then closes the connection without
// another byte. Acknowledgements name the jumped count while the jump is
// possible, which is never below the other.
#include <atomic>
#include <cstdint>

#include "platform/fs.h"

constexpr std::uint64_t kResumeOverlap = 8192;

struct ResumeState {
  bool weighing = false;         // a file found in the temporary folder is weighed against the stream
  std::uint64_t invitation = 0;  // I: the count of the first acknowledgement, 0 for none
  std::uint64_t firstBlock = 0;  // F: the sender's first block, min(8192, size)
  // Bytes that came over the connection: the worker counts, other threads may look.
  std::atomic<std::uint64_t> streamed{0};
  bool matching = true;       // "went on", and the found file equals the stream so far
  bool jumping = false;       // the jumped reading still holds
  bool savedFound = false;    // the file moved to the save folder is the one found
  bool created = false;       // this run made the file, and has written nothing to it
  bool keptFound = false;     // saved beside the file found, which stays as it was
  // Set once a jump was invited and the bytes showed the found file to be no
  // part of the offer under either reading (read by the watchdog's thread).
  std::atomic<bool> foundIsOther{false};
  // The stream from offset 0, kept beside the found file while the found file
  // may not be written: its own temporary name.
  platform::File beside;
  char besidePath[260] = {};

  // Back to the values above; the side file is closed.
  void Reset() {
    weighing = false;
    invitation = 0;
    firstBlock = 0;
    streamed = 0;
    matching = true;
    jumping = false;
    savedFound = false;
    created = false;
    keptFound = false;
    foundIsOther = false;
    beside.Close();
    besidePath[0] = '\0';
  }
};
