#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodePage, KoreanLiteralsAreCp949Bytes) {
  EXPECT_EQ(std::string("인터넷"), std::string("\xc0\xce\xc5\xcd\xb3\xdd"));
}

// Where the programs run the ANSI code page is 949, whose lead bytes are 0x81 to 0xFE.
TEST(CodePage, LeadBytesAreThoseOf949) {
  for (unsigned byte = 0; byte <= 0xFF; ++byte) {
    EXPECT_EQ(platform::IsLeadByte(static_cast<unsigned char>(byte)), byte >= 0x81 && byte <= 0xFE) << byte;
  }
}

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

struct ConversionCase {
  const char* utf8;
  const char* ansi;
};

TEST(Utf8ToAnsi, GivesCp949AndMarksWhatItCannotCarry) {
  const ConversionCase cases[] = {
      {"", ""},
      {"plain/ascii.txt", "plain/ascii.txt"},
      // "한글" in UTF-8, then in CP949.
      {"\xed\x95\x9c\xea\xb8\x80.dll", "\xc7\xd1\xb1\xdb.dll"},
      // Thai has no place in CP949.
      {"a\xe0\xb8\x9f" "b", "a?b"},
      // A lone continuation byte and a cut-off sequence are no UTF-8.
      {"x\x80y", "x?y"},
      {"x\xc3(", "x?("},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Utf8ToAnsi(c.utf8), std::string(c.ansi)) << c.utf8;
  }
}

TEST(OemTextToAnsi, LeavesCp949NamesAsTheyAre) {
  // The OEM and ANSI code pages are both 949 where the programs run.
  const std::string name = "\xc7\xd1\xb1\xdb\\sub/file.txt";
  EXPECT_EQ(platform::OemTextToAnsi(name), name);
}

}  // namespace
