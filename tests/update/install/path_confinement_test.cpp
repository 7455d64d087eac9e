#include "update/install/path_confinement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PathConfinement, WhatLiesBelowARoot) {
  const struct {
    const char* path;
    const char* root;
    bool below;
  } cases[] = {
      {"C:\\app\\a.txt", "C:\\app", true},
      {"C:\\app\\a.txt", "C:\\app\\", true},
      {"C:\\app\\skin\\a.bmp", "C:\\app", true},
      {"c:\\APP\\a.txt", "C:\\app", true},  // compared as the file system does
      {"C:\\app\\\xc7\xd1\xb1\xdb.txt", "C:\\app", true},  // a Korean name
      {"C:\\app", "C:\\app", false},
      {"C:\\app\\", "C:\\app", false},
      {"C:\\apple\\a.txt", "C:\\app", false},
      {"C:\\app\\..\\x.txt", "C:\\app", false},
      {"C:\\app\\.\\x.txt", "C:\\app", false},
      {"C:\\app\\a\\. .\\x.txt", "C:\\app", false},  // dots and blanks only
      {"C:\\app\\a\\\\b", "C:\\app", false},         // an empty name
      {"C:\\app\\a\\", "C:\\app", false},
      {"C:\\app\\a.txt:stream", "C:\\app", false},
      {"C:\\app\\D:\\x", "C:\\app", false},
      {"C:\\app\\a/b", "C:\\app", false},
      {"C:\\app\\a*b", "C:\\app", false},
      {"C:\\app\\a\x01", "C:\\app", false},
      {"C:\\app\\a.txt", "", false},
      // The root's last byte would be the lead byte of the character that the
      // path's backslash ends: the root does not end on a character of its own.
      {"C:\\\x81\\x.txt", "C:\\\x81", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsBelow(c.path, c.root), c.below) << c.path << " below " << c.root;
  }
}

TEST(PathConfinement, AReachablePathIsBelowARootAndShortEnough) {
  const std::vector<std::string> roots = {"C:\\app", "C:\\Windows\\"};
  EXPECT_TRUE(IsReachable("C:\\Windows\\a.dll", roots));
  EXPECT_FALSE(IsReachable("C:\\other\\a.dll", roots));
  EXPECT_FALSE(IsReachable("C:\\app\\a.dll", {}));
  EXPECT_FALSE(IsReachable(std::string("C:\\app\\a\0b", 11), roots));
  const std::string base = "C:\\app\\";
  const std::string longest = base + std::string(kAnsiPathLimit - 1 - base.size(), 'a');
  EXPECT_TRUE(IsReachable(longest, roots));
  EXPECT_FALSE(IsReachable(longest + "a", roots));
  // A longer limit, as a pass's own part file beside an installed one takes.
  EXPECT_TRUE(IsReachable(longest + "a", roots, kAnsiPathLimit + 1));
}

}  // namespace
