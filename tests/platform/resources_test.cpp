/*
 * Looks up strings by id, first in the program's own table and then among those registered at run
 * time; an id found in neither gives an empty string.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LoadResourceString, TheProgramsOwnTable) {
  struct Case {
    unsigned id;
    std::string text;
  };
  const Case cases[] = {
      {102, "http://127.0.0.1:8080/update.ini"},
      {103, "<TARGETDIR>\\Tarvo.exe"},
      {105, "127.0.0.1"},
      {110, "\xbe\xf7\xb5\xa5\xc0\xcc\xc6\xae \xc7\xd2 \xc6\xc4\xc0\xcf\xc0\xcc \xc0\xd6\xbd\xc0\xb4\xcf\xb4\xd9."},
      {120, [] {
         // 120 rounds of ten digits make 1200 characters, to show that a long string is not cut.
         std::string digits;
         for (int i = 0; i < 120; ++i) digits += "0123456789";
         return digits;
       }()},
      {104, ""},  // no such string
      {0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::LoadResourceString(c.id), c.text) << c.id;
  }
}

// Registering 7001 again replaces its text and leaves 7002 alone. The first check needs 7001 to be
// still unregistered in this process.
TEST(LoadResourceString, RegisteredStringsAnswerMissingIds) {
  EXPECT_EQ(platform::LoadResourceString(7001), "");
  const platform::ResourceString extra[] = {{7001, "first"}, {7002, "한글"}};
  platform::RegisterResourceStrings(extra, 2);
  EXPECT_EQ(platform::LoadResourceString(7001), "first");
  EXPECT_EQ(platform::LoadResourceString(7002), "\xc7\xd1\xb1\xdb");
  const platform::ResourceString replaced[] = {{7001, "second"}};
  platform::RegisterResourceStrings(replaced, 1);
  EXPECT_EQ(platform::LoadResourceString(7001), "second");
  EXPECT_EQ(platform::LoadResourceString(7002), "\xc7\xd1\xb1\xdb");
}

}  // namespace
