/*
 * Runs platform::IsUnsafeName over a table that pairs each name with its expected answer. A
 * control byte or a device name before the first dot makes a name unsafe, while near misses such
 * as COM10 or a.CON must pass.
 */
#include "platform/unsafe_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsUnsafeName, ControlBytesAndDeviceNamesInAnyCaseAndWithAnyExtension) {
  const struct {
    // A std::string, so that the two rows built with an explicit length keep the bytes after their
    // NUL; a plain literal would end there.
    std::string name;
    bool unsafe;
  } cases[] = {
      {"update.zip", false},
      {std::string("..\0x", 4), true},
      {std::string("a\0.zip", 6), true},
      {"a\x01.zip", true},
      {"tab\there", true},
      {"line\nbreak", true},
      {"del\x7f", true},
      {"CON", true},
      {"con", true},
      {"Con.zip", true},
      {"CON ", true},
      {"CON .txt", true},
      {"nul.tar.gz", true},
      {"PRN", true},
      {"aux.dll", true},
      {"COM0", true},
      {"com1.zip", true},
      {"LPT9", true},
      {"lpt5.txt", true},
      {"COM\xA9\xF6", true},  // COM¹ in code page 949
      {"lpt\xA9\xF8.zip", true},
      {"COM\xA9\xF9", false},  // not a superscript 1 to 3
      {"CONIN$", true},
      {"conout$.log", true},
      {"CONSOLE", false},
      {"COM10", false},
      {"COM", false},
      {"LPT", false},
      {"NULL.zip", false},
      {"xCON", false},
      {"a.CON", false},
      {"한글.zip", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::IsUnsafeName(c.name), c.unsafe) << '"' << c.name << '"';
}

}  // namespace
