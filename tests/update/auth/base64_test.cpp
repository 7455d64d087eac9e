#include "update/auth/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64Test, KnownTextsBothWays) {
  // RFC 4648, section 10.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\x10", 3), "AP8Q"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.first), c.second);
    std::string bytes = "left over";
    ASSERT_TRUE(Base64Decode(c.second, bytes)) << c.second;
    EXPECT_EQ(bytes, c.first);
  }
}

TEST(Base64Test, RefusesAnythingButTheStrictForm) {
  const char* cases[] = {
      "Zg",        // unpadded
      "Zg=",       // short padding
      "Zm9v\n",    // a line end
      " Zm9v",     // white space
      "Zm9v====",  // a group of padding only
      "Z===",      // three pad characters
      "Zg==Zm9v",  // padding before the end
      "Zm=v",      // padding inside a group
      "Zh==",      // bits left over under the padding
      "Zm9=",      // the same with one pad character
      "Zm9v-_==",  // the URL alphabet
      "Zm\x80v",   // a byte outside ASCII
  };
  for (const char* text : cases) {
    std::string bytes = "kept";
    EXPECT_FALSE(Base64Decode(text, bytes)) << text;
    EXPECT_EQ(bytes, "kept") << text;
  }
}

}  // namespace
