#pragma once
// What a receive may find in the temporary folder under the offered name, for
// the resume tables of the engine and interop tests, and what each kind of
// sender must leave behind.
#include <cstddef>
#include <optional>
#include <string>

namespace tarvo_test {

// Bytes that differ from one seed to the next.
std::string Pattern(std::size_t size, unsigned seed);

enum class Found {
  Nothing,
  ShortRight,
  SeveralRight,
  SeveralOther,
  WholeRight,
  WholeOther,
  Longer,
  JumpOnly,        // the offer's first block, 8192 other bytes, then the offer's second block
  FirstBlockOnly,  // the offer's first block, then another file's bytes
  MiddleDiffers,   // several blocks of this file, some bytes changed between its first and last block
  ZerosPartial,    // an offer of zeros and several blocks of it
  ZerosWhole,      // an offer of zeros, whole
  HeaderZeros,     // an offer of a header then zeros (as disk images), several blocks of it
};

struct FoundCase {
  const char* what;
  Found found;
};

// Every kind, in the order of the tables.
extern const FoundCase kFoundCases[13];

// The offer for the kind: the given bytes, or bytes of their length that
// repeat, for the kinds of repeated content.
std::string SourceFor(Found found, const std::string& bytes);
// The file of the kind for an offer of these bytes, or nothing (other files
// are Pattern(n, 2..5)).
std::optional<std::string> FoundFile(Found found, const std::string& source);
// Whether the kind is a beginning of the source.
bool IsPartOfSource(Found found);
// Whether the file is the whole offer.
bool IsWhole(Found found);
// Whether the file is long enough for a sender that jumps to resume it.
bool InvitesJump(Found found);

// How a receive of the kind ends, from a sender that jumps (a copy of
// FileCourier) or from one that goes on (other clients). A sender that jumped
// sends bytes of the offer that cannot tell a file that differs only between
// its first and last block: that file is completed with its own bytes.
enum class Outcome {
  Source,        // the offer is saved
  FoundAndRest,  // the file found, then the offer past its end, is saved
  OtherFile,     // a box to move the found file away; nothing saved
};
Outcome ExpectedOutcome(Found found, bool jumps);

// The case's text as a test name.
std::string TestName(std::string text);

}  // namespace tarvo_test
