/*
 * Builds the offers and leftover files for the resume tests and states the result expected of each
 * kind. The bytes go through SourceFor first, and its result goes to FoundFile, because the kinds
 * with zeros need an offer that holds them. The predicates and ExpectedOutcome answer from the
 * kind alone and never look at content, so a change to what FoundFile builds must be matched
 * there.
 */
#include "filecourier/found_files.h"

#include <cctype>

namespace tarvo_test {

std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    // Bits 23 to 30 are taken because the low bits of such a generator repeat soon: its lowest
    // byte has a period of 256, which would make all 8192-byte blocks alike.
    c = static_cast<char>(x >> 23);
  }
  return bytes;
}

const FoundCase kFoundCases[13] = {
    {"nothing", Found::Nothing},
    {"shorter than one block", Found::ShortRight},
    {"several blocks of this file", Found::SeveralRight},
    {"several blocks of another file", Found::SeveralOther},
    {"this whole file", Found::WholeRight},
    {"the whole length of another file", Found::WholeOther},
    {"longer than the offer", Found::Longer},
    {"only the jump fits", Found::JumpOnly},
    {"only the first block of this file", Found::FirstBlockOnly},
    {"this file changed in its middle", Found::MiddleDiffers},
    {"zeros of an offer of zeros", Found::ZerosPartial},
    {"a whole offer of zeros", Found::ZerosWhole},
    {"a header and zeros", Found::HeaderZeros},
};

namespace {
// 24581 bytes: three whole blocks and a tail of 5, so the file does not end on a block border.
constexpr std::size_t kSeveral = 3 * 8192 + 5;
}

std::string SourceFor(Found found, const std::string& bytes) {
  switch (found) {
    case Found::ZerosPartial:
    case Found::ZerosWhole: return std::string(bytes.size(), '\0');
    // Needs at least 512 bytes; with fewer, the unsigned subtraction would wrap.
    case Found::HeaderZeros: return Pattern(512, 8) + std::string(bytes.size() - 512, '\0');
    default: return bytes;
  }
}

std::optional<std::string> FoundFile(Found found, const std::string& source) {
  switch (found) {
    case Found::Nothing: return std::nullopt;
    case Found::ShortRight: return source.substr(0, 3000);
    case Found::SeveralRight:
    case Found::ZerosPartial:
    case Found::HeaderZeros: return source.substr(0, kSeveral);
    case Found::SeveralOther: return Pattern(kSeveral, 2);
    case Found::WholeRight:
    case Found::ZerosWhole: return source;
    case Found::WholeOther: return Pattern(source.size(), 3);
    case Found::Longer: return Pattern(source.size() + 8192, 4);
    case Found::JumpOnly: return source.substr(0, 8192) + Pattern(8192, 7) + source.substr(8192, 8192);
    case Found::FirstBlockOnly: return source.substr(0, 8192) + Pattern(3 * 8192, 5);
    case Found::MiddleDiffers: {
      std::string changed = source.substr(0, kSeveral);
      // Bytes 12000 to 12099 lie inside the second block (8192 to 16383), and inverting a byte
      // changes it whatever its value.
      for (std::size_t i = 12000; i < 12100; ++i) changed[i] = static_cast<char>(~changed[i]);
      return changed;
    }
  }
  return std::nullopt;
}

bool IsPartOfSource(Found found) {
  switch (found) {
    case Found::ShortRight:
    case Found::SeveralRight:
    case Found::WholeRight:
    case Found::ZerosPartial:
    case Found::ZerosWhole:
    case Found::HeaderZeros: return true;
    default: return false;
  }
}

bool IsWhole(Found found) { return found == Found::WholeRight || found == Found::ZerosWhole; }

// Length alone does not decide: files of wholly foreign bytes are left out too. The kinds that
// remain begin with the offer's first block.
bool InvitesJump(Found found) {
  return found != Found::Nothing && found != Found::ShortRight && found != Found::SeveralOther &&
         found != Found::WholeOther && found != Found::Longer;
}

Outcome ExpectedOutcome(Found found, bool jumps) {
  if (!jumps) return Outcome::Source;
  if (found == Found::JumpOnly || found == Found::FirstBlockOnly) return Outcome::OtherFile;
  if (found == Found::MiddleDiffers) return Outcome::FoundAndRest;
  return Outcome::Source;
}

std::string TestName(std::string text) {
  // The cast matters for bytes above 127, which are negative where char is signed and undefined
  // input for isalnum.
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return text;
}

}  // namespace tarvo_test
