// The patch reader against librsync's own patcher: each case's delta (made by
// rdiff, or written with every command form) gives what rdiff patch gives,
// byte for byte, from files and in pieces of any size.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "delta_cases.h"
#include "platform/crypto.h"
#include "support/memory_patch.h"
#include "support/scratch.h"
#include "update/delta/patch_file.h"

namespace {

using tarvo_test::ReadFile;

std::string CasePath(const std::string& name) { return std::string(TARVO_DELTA_CASES) + "\\" + name; }

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  std::istringstream list(ReadFile(CasePath("cases.txt")).value_or(""));
  for (std::string name; std::getline(list, name);) {
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

std::string Sha256Hex(const std::string& bytes) {
  platform::Sha256 hash;
  hash.Add(bytes.data(), bytes.size());
  return hash.FinishHex();
}

constexpr std::uint64_t kNoLimit = UINT64_MAX;

TEST(PatchReaderTest, FilesGiveWhatRdiffGives) {
  const std::vector<std::string> names = CaseNames();
  ASSERT_GE(names.size(), 12u) << "the cases made by make_patches.py";
  tarvo_test::ScratchFolder scratch;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string result = scratch.Join(name + ".result");
    const delta::PatchFileOutcome outcome =
        delta::ApplyPatchFile(CasePath(name + ".base"), CasePath(name + ".patch"), result, kNoLimit);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const std::string expected = ReadFile(CasePath(name + ".expected")).value();
    EXPECT_EQ(ReadFile(result).value(), expected);
    EXPECT_EQ(outcome.resultSize, expected.size());
    EXPECT_EQ(outcome.resultSha256, Sha256Hex(expected));
  }
}

TEST(PatchReaderTest, AnyPieceSizeGivesTheSameResult) {
  for (const char* name : {"command_forms", "scattered", "structured", "empty_base"}) {
    const std::string base = ReadFile(CasePath(std::string(name) + ".base")).value();
    const std::string patch = ReadFile(CasePath(std::string(name) + ".patch")).value();
    const std::string expected = ReadFile(CasePath(std::string(name) + ".expected")).value();
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{17}, std::size_t{65537}, patch.size()}) {
      SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(piece));
      const tarvo_test::MemoryPatchOutcome outcome = tarvo_test::PatchInMemory(base, patch, piece);
      ASSERT_TRUE(outcome.ok) << outcome.error;
      EXPECT_TRUE(outcome.result == expected);
    }
  }
}

// A copy of the whole base (1 MiB in one COPY) leaves in pieces of the copy
// buffer: what the reader holds does not grow with the file.
TEST(PatchReaderTest, ALargeCopyLeavesInBoundedPieces) {
  const std::string base = ReadFile(CasePath("identical.base")).value();
  const std::string patch = ReadFile(CasePath("identical.patch")).value();
  tarvo_test::MemoryBase source(base);
  tarvo_test::MemorySink sink;
  delta::PatchReader reader(source, sink, kNoLimit);
  ASSERT_TRUE(reader.Take(patch.data(), patch.size()));
  ASSERT_TRUE(reader.Finish());
  EXPECT_TRUE(sink.bytes == base);
  EXPECT_LE(sink.largestPiece, 64u * 1024);
}

TEST(PatchReaderTest, AResultOverItsLimitIsRefusedAndRemoved) {
  tarvo_test::ScratchFolder scratch;
  const std::string result = scratch.Join("result");
  const std::string expected = ReadFile(CasePath("appended.expected")).value();
  delta::PatchFileOutcome outcome = delta::ApplyPatchFile(CasePath("appended.base"), CasePath("appended.patch"),
                                                          result, expected.size() - 1);
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find("larger than its limit"), std::string::npos) << outcome.error;
  EXPECT_FALSE(tarvo_test::Exists(result));
  outcome = delta::ApplyPatchFile(CasePath("appended.base"), CasePath("appended.patch"), result, expected.size());
  EXPECT_TRUE(outcome.ok) << outcome.error;
}

TEST(PatchReaderTest, AnExistingResultIsNeverWrittenOver) {
  tarvo_test::ScratchFolder scratch;
  const std::string result = scratch.Join("result");
  tarvo_test::WriteFile(result, "kept");
  const delta::PatchFileOutcome outcome =
      delta::ApplyPatchFile(CasePath("random.base"), CasePath("random.patch"), result, kNoLimit);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "the result's name is taken");
  EXPECT_EQ(ReadFile(result).value(), "kept");
}

TEST(PatchReaderTest, MissingFilesAreNamed) {
  tarvo_test::ScratchFolder scratch;
  const std::string result = scratch.Join("result");
  struct Case {
    std::string base, patch, error;
  } cases[] = {
      {scratch.Join("none"), CasePath("random.patch"), "the base cannot be opened"},
      {CasePath("random.base"), scratch.Join("none"), "the patch cannot be opened"},
  };
  for (const Case& c : cases) {
    const delta::PatchFileOutcome outcome = delta::ApplyPatchFile(c.base, c.patch, result, kNoLimit);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_FALSE(tarvo_test::Exists(result));
  }
}

}  // namespace
