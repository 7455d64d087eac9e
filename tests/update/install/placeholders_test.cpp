/*
 * Checks the placeholder expander against paths the platform reports, so nothing depends on where
 * Windows or the program is installed. A table covers the text rules, a path query confirms the
 * target folder on disk, and the last test sends string resources through the same expansion.
 */
#include "update/install/placeholders.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs.h"
#include "update/install/install_settings.h"

namespace {

TEST(ExpandPlaceholders, Cases) {
  const std::string windows = platform::WindowsFolder();
  const std::string system = platform::SystemFolder();
  const std::string programs = ProgramFilesFolder();
  const std::string exe = platform::ExecutablePath();
  // Cutting at the last backslash drops the separator too: "C:\\T\\a.exe" gives "C:\\T", so the
  // expected texts add their own.
  const std::string target = exe.substr(0, exe.rfind('\\'));
  ASSERT_FALSE(windows.empty());
  ASSERT_FALSE(system.empty());
  ASSERT_FALSE(target.empty());

  // A non-empty leaf follows the expanded text after one backslash, even when that text is empty,
  // and is not itself expanded.
  struct Case {
    std::string text;
    std::string leaf;
    std::string expanded;
  };
  const Case cases[] = {
      {"C:\\plain\\path", "", "C:\\plain\\path"},
      {"", "", ""},
      {"<TARGETDIR>", "Tarvo.exe", target + "\\Tarvo.exe"},
      {"<WINDIR>\\a;<WINDIR>\\b", "", windows + "\\a;" + windows + "\\b"},
      {"<WINSYSDIR>", "x.dll", system + "\\x.dll"},
      {"<PROGRAMFILES>\\Tarvo", "", programs + "\\Tarvo"},
      {"<WINDIR><WINSYSDIR>", "", windows + system},
      {"<<WINDIR>>", "", "<" + windows + ">"},
      {"<targetdir>\\x <WinDir>", "", "<targetdir>\\x <WinDir>"},
      {"<OTHER>\\<WINDIR \\\\", "", "<OTHER>\\<WINDIR \\\\"},
      {"<TARGETDIR>", "<TARGETDIR>", target + "\\<TARGETDIR>"},
      {"", "leaf", "\\leaf"},
      {"업데이트\\<TARGETDIR>", "파일.dll", "업데이트\\" + target + "\\파일.dll"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandPlaceholders(c.text, c.leaf), c.expanded) << c.text << " + " << c.leaf;
  }
}

TEST(ExpandPlaceholders, TargetDirIsTheProgramsFolder) {
  platform::PathInfo self = platform::QueryPath(ExpandPlaceholders("<TARGETDIR>", TARVO_TEST_PROGRAM));
  EXPECT_TRUE(self.exists);
  EXPECT_FALSE(self.folder);
}

TEST(LoadExpandedString, ResourceWithPlaceholders) {
  EXPECT_EQ(LoadExpandedString(103, ""), ExpandPlaceholders("<TARGETDIR>", "Tarvo.exe"));
  // The leaf goes after the whole resource text, giving "Tarvo.exe\\extra" below the target
  // folder.
  EXPECT_EQ(LoadExpandedString(103, "extra"), ExpandPlaceholders("<TARGETDIR>\\Tarvo.exe", "extra"));
  EXPECT_EQ(LoadExpandedString(105, ""), "127.0.0.1");
  EXPECT_EQ(LoadExpandedString(104, ""), "") << "no such string";
  EXPECT_EQ(LoadExpandedString(104, "leaf"), "\\leaf");
}

}  // namespace
