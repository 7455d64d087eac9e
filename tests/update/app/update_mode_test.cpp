// What start-up offers for a pair of installed and offered versions.
#include "update/app/update_mode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The expected text carries the offered version, not the installed one: offering 1.1 over 1.0 must
// read v1.1.
const std::string kProgramText(const std::string& version) {
  return "타르보를 v" + version + " 로 업데이트 합니다.";
}
const std::string kOptionText = "서버 목록 및 불량 파일 목록을 갱신합니다.";
// The leading line break belongs to this text even when it stands alone, so the two-part message
// is plain concatenation: option text, then this one.
const std::string kDataFileText = "\r\nTarvo.dat 파일을 업데이트 합니다.";

struct Case {
  const char* name;
  // The braces in the rows fill program, option and data file versions in that order.
  VersionSet installed;
  VersionSet offered;
  UpdateMode mode;
  std::string message;
};

// An outdated program outranks the rest: with 1.0 to 1.1 and data 0100 to 0200 the mode is
// kProgram and the message leaves the data file out. Option and data file are combined only when
// the program is current.
TEST(DecideUpdate, ModeAndMessageForEachMix) {
  const Case cases[] = {
      {"nothing out of date", {"1.2", "7", "0100"}, {"1.2", "7", "0100"}, UpdateMode::kNothing, ""},
      {"installed newer than offered", {"1.3", "8", "0200"}, {"1.2", "7", "0100"}, UpdateMode::kNothing, ""},
      {"1.10 sorts before 1.9: no update", {"1.9", "7", "0100"}, {"1.10", "7", "0100"}, UpdateMode::kNothing, ""},
      {"1.9 sorts after 1.10: update", {"1.10", "7", "0100"}, {"1.9", "7", "0100"}, UpdateMode::kProgram, kProgramText("1.9")},
      {"empty installed program", {"", "7", "0100"}, {"1.0", "7", "0100"}, UpdateMode::kProgram, kProgramText("1.0")},
      {"program and data file: program only", {"1.0", "7", "0100"}, {"1.1", "7", "0200"}, UpdateMode::kProgram,
       kProgramText("1.1")},
      {"program and option: program only", {"1.0", "7", "0100"}, {"1.1", "8", "0100"}, UpdateMode::kProgram,
       kProgramText("1.1")},
      {"option only", {"1.1", "7", "0100"}, {"1.1", "8", "0100"}, UpdateMode::kOption, kOptionText},
      {"data file only: starts with a line break", {"1.1", "7", "0100"}, {"1.1", "7", "0200"}, UpdateMode::kDataFile,
       kDataFileText},
      {"option and data file: two lines", {"1.1", "7", "0100"}, {"1.1", "8", "0200"}, UpdateMode::kOptionAndDataFile,
       kOptionText + kDataFileText},
      {"unreadable data file (\"0\")", {"1.1", "7", "0"}, {"1.1", "7", "0100"}, UpdateMode::kDataFile, kDataFileText},
      {"nothing offered", {"1.1", "7", "0100"}, {"", "", ""}, UpdateMode::kNothing, ""},
      {"both empty", {"", "", ""}, {"", "", ""}, UpdateMode::kNothing, ""},
  };
  for (const Case& c : cases) {
    UpdateDecision decision = DecideUpdate(c.installed, c.offered);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the name tells which
    // row failed.
    EXPECT_EQ(c.mode, decision.mode) << c.name;
    EXPECT_EQ(c.message, decision.message) << c.name;
  }
}

TEST(DecideUpdate, AProgramBelowTheLowestCoveredVersionIsRefused) {
  const VersionSet offered{"1.3", "8", "0200"};
  const struct {
    VersionSet installed;
    // An empty string sets no lower limit; a version equal to the limit is still covered.
    const char* lowest;
    UpdateMode mode;
    // Empty means no refusal is expected. An empty installed version appears as "-" in the text.
    const char* refusal;
  } cases[] = {
      {{"1.0", "7", "0100"}, "1.1", UpdateMode::kNothing,
       "installed program 1.0 is below 1.1, the lowest version this update covers"},
      {{"", "7", "0100"}, "1.1", UpdateMode::kNothing,
       "installed program - is below 1.1, the lowest version this update covers"},
      {{"1.1", "7", "0100"}, "1.1", UpdateMode::kProgram, ""},
      {{"1.2", "7", "0100"}, "1.1", UpdateMode::kProgram, ""},
      {{"1.0", "7", "0100"}, "", UpdateMode::kProgram, ""},
      // Up to date: nothing to refuse, and the option data still comes.
      {{"1.3", "7", "0200"}, "1.4", UpdateMode::kOption, ""},
      // Compared as bytes, like every version: "1.10" is below "1.9".
      {{"1.10", "7", "0100"}, "1.9", UpdateMode::kNothing,
       "installed program 1.10 is below 1.9, the lowest version this update covers"},
  };
  for (const auto& c : cases) {
    const UpdateDecision decision = DecideUpdate(c.installed, offered, c.lowest);
    EXPECT_EQ(c.mode, decision.mode) << c.installed.program << " from " << c.lowest;
    EXPECT_EQ(c.refusal, decision.refusal) << c.installed.program << " from " << c.lowest;
    // A refusal must come with no offer message; rows without one leave the message unchecked
    // here.
    if (*c.refusal) {
      EXPECT_EQ("", decision.message);
    }
  }
}

// The first differing byte decides: "1.9" against "1.10" differs at '9' and '1', so the installed
// one is higher and not out of date. When one string is a prefix of the other, the shorter sorts
// lower, as "1.2" does below "1.2.1".
TEST(IsOutOfDate, ComparesBytesNotNumbers) {
  struct {
    const char* installed;
    const char* offered;
    bool outOfDate;
  } cases[] = {
      {"1.9", "1.10", false}, {"1.10", "1.9", true}, {"1.2", "1.2", false}, {"", "1", true}, {"", "", false},
      {"1", "", false},       {"1.2", "1.2.1", true}, {"09", "1", true},
      // Bytes above 0x7F sort after ASCII, as unsigned bytes.
      {"1", "\xB0\xA1", true}, {"\xB0\xA1", "1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.outOfDate, IsOutOfDate(c.installed, c.offered)) << c.installed << " vs " << c.offered;
  }
}

}  // namespace
