// Every malformed patch is refused with its reason, whether it comes whole or
// byte by byte, and nothing is written past what the patch may make.
#include <gtest/gtest.h>

#include <string>

#include "support/memory_patch.h"

namespace {

const std::string kMagic("rs\x02\x36", 4);
const std::string kBase = "0123456789";  // 10 bytes

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

struct Case {
  const char* what;
  std::string patch;
  std::uint64_t limit;
  const char* reason;
};

TEST(MalformedPatchTest, EachIsRefusedWithItsReason) {
  const std::uint64_t any = UINT64_MAX;
  const Case cases[] = {
      {"nothing", "", any, "ends inside its magic"},
      {"a short magic", "rs\x02", any, "ends inside its magic"},
      {"another magic", Bytes({0x72, 0x73, 0x01, 0x36, 0}), any, "wrong magic"},
      {"no END", kMagic, any, "without the END command"},
      {"no END after a literal", kMagic + Bytes({2}) + "ab", any, "without the END command"},
      {"a reserved command", kMagic + Bytes({0x55, 0}), any, "unknown command 0x55"},
      {"the last command byte", kMagic + Bytes({0xff, 0}), any, "unknown command 0xff"},
      {"a cut literal", kMagic + Bytes({5}) + "abc", any, "inside a command"},
      {"a cut literal length", kMagic + Bytes({0x42, 0}), any, "inside a command"},
      {"a cut copy", kMagic + Bytes({0x46, 0, 0}), any, "inside a command"},
      {"a copy past the end", kMagic + Bytes({0x45, 5, 6, 0}), any, "COPY reaches beyond the base (at patch byte 4)"},
      {"a copy from past the end", kMagic + Bytes({0x45, 11, 0, 0}), any, "beyond the base"},
      {"a copy whose end overflows",
       kMagic + Bytes({0x54, 0, 0, 0, 0, 0, 0, 0, 1, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0}), any,
       "beyond the base"},
      {"a literal over the limit", kMagic + Bytes({3}) + "abc" + Bytes({0}), 2, "larger than its limit"},
      {"a copy over the limit", kMagic + Bytes({1}) + "a" + Bytes({0x45, 0, 4, 0}), 4, "larger than its limit"},
      {"a huge literal", kMagic + Bytes({0x44, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}) + "ab", any - 1,
       "larger than its limit"},
      {"bytes after END", kMagic + Bytes({0, 0}), any, "after the END command (at patch byte 5)"},
      {"a cut command after a literal", kMagic + Bytes({1, 'a', 0x43, 0, 0}), any,
       "inside a command (at patch byte 6)"},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{1024}}) {
      SCOPED_TRACE(std::string(c.what) + " in pieces of " + std::to_string(piece));
      const tarvo_test::MemoryPatchOutcome outcome = tarvo_test::PatchInMemory(kBase, c.patch, piece, c.limit);
      EXPECT_FALSE(outcome.ok);
      EXPECT_NE(outcome.error.find(c.reason), std::string::npos) << outcome.error;
      EXPECT_LE(outcome.result.size(), c.limit);
    }
  }
}

TEST(MalformedPatchTest, ZeroLengthCommandsAndTheWholeBaseAreFine) {
  const std::string patch = kMagic + Bytes({0x41, 0, 0x45, 10, 0, 0x45, 0, 10, 0});
  const tarvo_test::MemoryPatchOutcome outcome = tarvo_test::PatchInMemory(kBase, patch, 1, 10);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.result, kBase);
}

TEST(MalformedPatchTest, ARefusedPatchStaysRefused) {
  tarvo_test::MemoryBase base(kBase);
  tarvo_test::MemorySink sink;
  delta::PatchReader reader(base, sink, UINT64_MAX);
  const std::string bad = kMagic + Bytes({0x60});
  EXPECT_FALSE(reader.Take(bad.data(), bad.size()));
  const std::string good = Bytes({1, 'a', 0});
  EXPECT_FALSE(reader.Take(good.data(), good.size()));
  EXPECT_FALSE(reader.Finish());
  EXPECT_NE(reader.Error().find("unknown command 0x60 (at patch byte 4)"), std::string::npos) << reader.Error();
  EXPECT_TRUE(sink.bytes.empty());
}

// The sink stands in for a disk that fills: the reader stops at the first
// write that fails and says so.
TEST(MalformedPatchTest, AResultThatCannotBeWrittenStopsThePatch) {
  tarvo_test::MemoryBase base(kBase);
  tarvo_test::MemorySink sink(4);
  delta::PatchReader reader(base, sink, UINT64_MAX);
  const std::string patch = kMagic + Bytes({0x45, 0, 3, 0x45, 3, 3, 0});
  EXPECT_FALSE(reader.Take(patch.data(), patch.size()));
  EXPECT_NE(reader.Error().find("cannot be written"), std::string::npos) << reader.Error();
  EXPECT_EQ(sink.bytes, "012");
  EXPECT_EQ(reader.Written(), 3u);
}

}  // namespace
