// The patch maker and the updater's patch reader together:
// patch(base, diff(base, new)) == new for random and structured files, and
// librsync's own patcher (the rdiff tool) makes the same file of each patch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "support/scratch.h"
#include "update/delta/patch_file.h"
#include "update/sign/delta_maker.h"

namespace {

using tarvo_test::ReadFile;
using tarvo_test::ToNative;
using tarvo_test::WriteFile;

// Takes the low byte of one draw per character, so a fixed seed gives the same bytes on every run.
std::string RandomBytes(std::mt19937& rng, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
  return bytes;
}

// Lines that repeat with small differences, as data and text files do.
std::string Lines(std::mt19937& rng, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += "entry " + std::to_string(i % 97) + " = " + std::to_string(rng() % 1000) + "\r\n";
  }
  return text;
}

// A few random edits: replaced, inserted, removed and moved ranges.
std::string Edit(std::mt19937& rng, std::string bytes) {
  // From 0 to 5 edits; with none, the new file equals the base, a case the patch maker must handle
  // too.
  const int edits = static_cast<int>(rng() % 6);
  for (int i = 0; i < edits; ++i) {
    // The base may be empty, or an earlier edit may have emptied it; the test keeps the modulo
    // from dividing by zero.
    const std::size_t at = bytes.empty() ? 0 : rng() % bytes.size();
    // Cut off at the end of the file, so the range stays inside it; for an empty file both values
    // are 0 and each edit below is still valid.
    const std::size_t length = std::min<std::size_t>(rng() % 5000, bytes.size() - at);
    switch (rng() % 4) {
      case 0: bytes.replace(at, length, RandomBytes(rng, length)); break;
      case 1: bytes.insert(at, RandomBytes(rng, rng() % 5000)); break;
      case 2: bytes.erase(at, length); break;
      // The range also stays where it was, so the new file holds the same bytes twice.
      default: bytes += bytes.substr(at, length); break;
    }
  }
  return bytes;
}

// Runs the rdiff tool through the shell and returns the file it made. A non-zero exit gives the
// text "rdiff failed" instead, which makes the caller's comparison fail. The paths stand in single
// quotes, so they must not contain one.
std::string RdiffPatch(const std::string& base, const std::string& patch, const std::string& result) {
  const std::string command = std::string(TARVO_RDIFF) + " patch '" + ToNative(base).string() + "' '" +
                              ToNative(patch).string() + "' '" + ToNative(result).string() + "'";
  return std::system(command.c_str()) == 0 ? ReadFile(result).value_or("") : "rdiff failed";
}

// Writes base and new into the scratch folder and makes the patch there.
DeltaOutcome MakeIn(const tarvo_test::ScratchFolder& scratch, const std::string& base, const std::string& next,
                    DeltaOutcome (*maker)(const std::string&, const std::string&, const std::string&)) {
  WriteFile(scratch.Join("base"), base);
  WriteFile(scratch.Join("new"), next);
  // The maker takes native paths, while the updater's reader is given the scratch paths
  // unconverted. The files last as long as the caller's scratch folder, so the caller can apply
  // the patch afterwards.
  return maker(ToNative(scratch.Join("base")), ToNative(scratch.Join("new")), ToNative(scratch.Join("patch")));
}

// Makes a patch, applies it with the updater's reader and then with rdiff, and expects the same
// file from both. A failed ASSERT leaves only this helper; the calling test goes on with its next
// case.
void ExpectRoundTrip(const std::string& base, const std::string& next) {
  tarvo_test::ScratchFolder scratch;
  const DeltaOutcome made = MakeIn(scratch, base, next, WriteDelta);
  ASSERT_TRUE(made.made) << made.error;
  // The size of the new file, not of the patch.
  EXPECT_EQ(made.fileSize, next.size());
  const delta::PatchFileOutcome applied =
      delta::ApplyPatchFile(scratch.Join("base"), scratch.Join("patch"), scratch.Join("result"), next.size());
  ASSERT_TRUE(applied.ok) << applied.error;
  const std::string result = ReadFile(scratch.Join("result")).value();
  EXPECT_TRUE(result == next) << "the reader's result is not the new file";
  EXPECT_TRUE(RdiffPatch(scratch.Join("base"), scratch.Join("patch"), scratch.Join("rdiff")) == result)
      << "rdiff makes another file of the patch";
}

TEST(DeltaMakerTest, PatchOfDiffIsTheNewFile) {
  std::mt19937 rng(32);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Odd rounds take up to 7999 lines of text, even rounds up to 199999 random bytes; either may
    // come out empty.
    const std::string base = round % 2 ? Lines(rng, rng() % 8000) : RandomBytes(rng, rng() % 200000);
    ExpectRoundTrip(base, Edit(rng, base));
  }
}

TEST(DeltaMakerTest, EdgeFiles) {
  std::mt19937 rng(7);
  const std::string some = RandomBytes(rng, 300000);
  struct Case {
    const char* what;
    std::string base, next;
  } cases[] = {
      {"empty base", "", some},
      {"empty new", some, ""},
      {"both empty", "", ""},
      {"truncated", some, some.substr(0, 1000)},
      {"appended", some, some + RandomBytes(rng, 999)},
      {"one byte", "a", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRoundTrip(c.base, c.next);
  }
}

// A small change costs a few KiB, not the file: one changed byte, or bytes
// inserted or removed so that everything after them moves.
TEST(DeltaMakerTest, ASmallChangeMakesASmallPatchWorthShipping) {
  std::mt19937 rng(11);
  const std::string base = RandomBytes(rng, 8 << 20);
  // 4194304 + 12345 = 4206649, an odd offset, so the change does not fall on a boundary between
  // blocks of an even size.
  const std::size_t middle = base.size() / 2 + 12345;
  std::string flipped = base;
  // Flipping a bit is sure to change the byte, where a fixed value might already be there.
  flipped[middle] ^= 1;
  struct Case {
    const char* what;
    std::string next;
  } cases[] = {
      {"one byte changed", flipped},
      {"1000 bytes inserted", base.substr(0, middle) + RandomBytes(rng, 1000) + base.substr(middle)},
      {"777 bytes removed", base.substr(0, middle) + base.substr(middle + 777)},
      {"a byte at each end", "x" + base.substr(1, base.size() - 2) + "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tarvo_test::ScratchFolder scratch;
    const DeltaOutcome made = MakeIn(scratch, base, c.next, MakeDelta);
    ASSERT_TRUE(made.made) << made.error;
    EXPECT_TRUE(made.worthIt);
    EXPECT_EQ(made.error, "") << "read back with the updater's reader";
    // The 1000 inserted bytes are random and have to travel in the patch, which leaves about 3 KiB
    // for everything else.
    EXPECT_LT(made.patchSize, 4u * 1024);
    EXPECT_TRUE(RdiffPatch(scratch.Join("base"), scratch.Join("patch"), scratch.Join("rdiff")) == c.next);
  }
}

// Files of one repeated block or pattern: many base blocks share a sum, and
// the patch must still be right and small.
TEST(DeltaMakerTest, RepetitiveFilesMakeSmallRightPatches) {
  std::string zeros(4 << 20, '\0');
  // Each piece is 40 + 960 = 1000 bytes, and the loop stops after 4195 of them, at 4195000 bytes.
  std::string pattern;
  while (pattern.size() < (4u << 20)) pattern += "a line of a data file, 1000 bytes apart " + std::string(960, '.');
  struct Case {
    const char* what;
    std::string base, next;
  } cases[] = {
      {"zeros, one byte set", zeros, zeros.substr(0, 3000001) + "x" + zeros.substr(3000002)},
      {"zeros, grown by a third", zeros, zeros + zeros.substr(0, zeros.size() / 3)},
      {"pattern, 7 bytes inserted", pattern, pattern.substr(0, 1234567) + "7 bytes" + pattern.substr(1234567)},
      {"pattern, shifted by one", pattern, pattern.substr(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRoundTrip(c.base, c.next);
    // The round trip above used a scratch folder of its own, so the patch is made once more here
    // to see its size.
    tarvo_test::ScratchFolder scratch;
    const DeltaOutcome made = MakeIn(scratch, c.base, c.next, WriteDelta);
    EXPECT_LT(made.patchSize, 4u * 1024);
  }
}

TEST(DeltaMakerTest, AnUnrelatedFileIsShippedWhole) {
  std::mt19937 rng(12);
  tarvo_test::ScratchFolder scratch;
  const std::string base = RandomBytes(rng, 100000);
  const DeltaOutcome made = MakeIn(scratch, base, RandomBytes(rng, 100000), MakeDelta);
  // Deciding against a patch is not an error: made is false and the error stays empty, unlike with
  // the missing base below.
  EXPECT_TRUE(made.error.empty()) << made.error;
  EXPECT_FALSE(made.made);
  EXPECT_FALSE(made.worthIt);
  // Random bytes with nothing in common must all be carried as they are, and the patch format's
  // own bytes come on top. The size is reported even though no patch file is left.
  EXPECT_GT(made.patchSize, 100000u);
  EXPECT_FALSE(tarvo_test::Exists(scratch.Join("patch")));
}

TEST(DeltaMakerTest, WorthItAtHalfTheFileOrLess) {
  // Twice the patch may not exceed the file: 2 * 50 = 100 still passes, 2 * 51 = 102 does not. For
  // an empty file only an empty patch passes.
  EXPECT_TRUE(PatchIsWorthIt(50, 100));
  EXPECT_FALSE(PatchIsWorthIt(51, 100));
  EXPECT_TRUE(PatchIsWorthIt(0, 0));
  EXPECT_FALSE(PatchIsWorthIt(5, 0));
}

TEST(DeltaMakerTest, AMissingBaseIsNamed) {
  tarvo_test::ScratchFolder scratch;
  // Only the new file is written; "none" is never created, so the base is what fails.
  WriteFile(scratch.Join("new"), "x");
  const DeltaOutcome made =
      MakeDelta(ToNative(scratch.Join("none")), ToNative(scratch.Join("new")), ToNative(scratch.Join("patch")));
  EXPECT_FALSE(made.made);
  EXPECT_EQ(made.error, "the base cannot be read");
  EXPECT_FALSE(tarvo_test::Exists(scratch.Join("patch")));
}

}  // namespace
