/*
 * Checks the two helpers that turn an archive entry's name into a path below the target folder:
 * one by a table of accepted and refused names, the other by slashes and by UTF-8 text.
 */
#include "update/zip/zip_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SafeNameCase {
  const char* name;
  bool safe;
  const char* relative;
};

TEST(SafeRelativeName, KeepsNamesBelowTheFolder) {
  // A refused name expects an empty result. Refusal covers a ".." part even where the path would
  // stay inside, as in "a\\..\\b", while dots within a longer part, as in "..x", pass.
  const SafeNameCase cases[] = {
      {"file.dll", true, "file.dll"},
      {"sub\\file.dll", true, "sub\\file.dll"},
      {"sub\\", true, "sub"},
      {"\\\\lead\\\\file", true, "lead\\file"},
      {"C:\\Windows\\x.dll", true, "Windows\\x.dll"},
      {"c:x.dll", true, "x.dll"},
      {"a\\.\\b\\\\c", true, "a\\b\\c"},
      {"..x\\y..", true, "..x\\y.."},
      {"한글폴더\\파일.txt", true, "한글폴더\\파일.txt"},
      {"\\", true, ""},
      {"C:", true, ""},
      {"..", false, ""},
      {"..\\x", false, ""},
      {"a\\..\\b", false, ""},
      {"a\\..", false, ""},
      {"C:\\..\\x", false, ""},
      {"a\\...\\x", false, ""},
      {"a\\.. \\x", false, ""},
      {"sub\\NUL.dll", false, ""},
      {"com1\\x.dll", false, ""},
      {"a\x01b\\x", false, ""},
  };
  for (const auto& c : cases) {
    // Starts non-empty, so a refusal that forgot to clear its output would fail the test.
    std::string relative = "left over";
    EXPECT_EQ(SafeRelativeName(c.name, relative), c.safe) << c.name;
    EXPECT_EQ(relative, c.relative) << c.name;
  }
}

TEST(ZipNameToAnsi, TurnsSlashesIntoBackslashes) {
  EXPECT_EQ(ZipNameToAnsi("a/b/c.txt", false), "a\\b\\c.txt");
  // "한글/x" in UTF-8 arrives in the ANSI code page.
  EXPECT_EQ(ZipNameToAnsi("\xed\x95\x9c\xea\xb8\x80/x", true), "한글\\x");
}

}  // namespace
