// The lines that announce a send, byte for byte.
#include "filecourier/offer_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The name is what follows the last backslash, with spaces turned into underscores, so a path that
// ends in a backslash gives an empty name. Two-byte characters pass through unchanged.
TEST(OfferedFileName, Forms) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\My Files\\big report.txt", "big_report.txt"},
      {"report.txt", "report.txt"},
      {"C:\\a\\", ""},
      {"\\\\server\\share\\x y z", "x_y_z"},
      {"C:\\\xb0\xa1\\\xb3\xaa \xb4\xd9.txt", "\xb3\xaa_\xb4\xd9.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(OfferedFileName(c.path), c.name) << c.path;
}

// The same address appears in two forms: dotted in the notice, and as one decimal number in the
// offer, where 0xC0A80101 is 3232235777. The size is above the signed 32-bit range.
TEST(OfferLines, ByteForByte) {
  char notice[kIrcLineBytes];
  char offer[kIrcLineBytes];
  BuildNoticeLine(notice, "bob", "big_report.txt", 0xC0A80101u);
  BuildOfferLine(offer, "bob", "big_report.txt", 0xC0A80101u, 4567, 3000000000ull);
  EXPECT_EQ(std::string(notice), "NOTICE bob :DCC SEND big_report.txt (192.168.1.1)\r\n");
  EXPECT_EQ(std::string(offer), "PRIVMSG bob :\x01" "DCC SEND big_report.txt 3232235777 4567 3000000000\x01\r\n");
  // The rest of each buffer is zero.
  for (std::size_t i = std::string(offer).size(); i < sizeof offer; ++i) ASSERT_EQ(offer[i], 0);
  for (std::size_t i = std::string(notice).size(); i < sizeof notice; ++i) ASSERT_EQ(notice[i], 0);
}

// With ten-digit address and size and a five-digit port the line is 437 characters. A line cut
// short would lose its closing bytes, so checking the tail is enough.
TEST(OfferLines, LongestNickAndNameStillFit) {
  std::string nick(127, 'n'), name(259, 'f');
  char offer[kIrcLineBytes];
  BuildOfferLine(offer, nick.c_str(), name.c_str(), 0xFFFFFFFFu, 65535, 4294967295ull);
  std::string line(offer);
  EXPECT_EQ(line.substr(line.size() - 3), "\x01\r\n");
}

}  // namespace
