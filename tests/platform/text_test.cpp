#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodePage, KoreanLiteralsAreCp949Bytes) {
  EXPECT_EQ(std::string("인터넷"), std::string("\xc0\xce\xc5\xcd\xb3\xdd"));
}

TEST(CodePage, AnsiCodePageIs949) { EXPECT_EQ(platform::AnsiCodePage(), 949u); }

struct BackslashCase {
  const char* text;
  std::size_t expected;
};

TEST(FindLastBackslash, WalksCharactersNotBytes) {
  const BackslashCase cases[] = {
      {"", std::string::npos},
      {"abc", std::string::npos},
      {"a\\b\\c", 3},
      {"\\", 0},
      {"C:\\폴더\\파일.txt", 7},
      // 0x81 0x5C is no character of 949, but a lead byte still swallows the next byte.
      {"a\\\x81\x5c", 1},
      // A lone lead byte at the end is a byte of its own.
      {"a\\\x81", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FindLastBackslash(c.text), c.expected) << c.text;
  }
}

}  // namespace
