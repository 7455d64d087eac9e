#include "update/document/update_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// One document and the fields it must leave behind. The section is the last key/value header seen;
// row sections and END do not change it.
struct FieldCase {
  const char* name;
  std::string text;
  // In the table this is 1 only when a key/value section supplied one of the three download URLs;
  // versions and rows alone give 0.
  int valid;
  std::string section;
  std::string version;
  std::string optVersion;
  std::string downloadUrl;
};

TEST(UpdateInfoParse, KeyValueLines) {
  // A value ends at the first semicolon outside quotes, and the quotes are dropped afterwards:
  // "1;0"x;y is cut to "1;0"x and becomes 1;0x. Two slashes start a comment only before the equals
  // sign, which is why URLs survive. A line of a single byte is not split off: x and OPT_VERSION=2
  // become one unknown key, so the option version stays empty.
  const FieldCase cases[] = {
      {"plain document", "[Main]\nVERSION=1.0\nDOWNLOADURL=http://h/a.zip\n", 1, "Main", "1.0", "",
       "http://h/a.zip"},
      {"CRLF and blank lines", "\r\n[Main]\r\n\r\nVERSION=1.0\r\n\r\nDOWN_OPT_URL=u\r\n", 1, "Main",
       "1.0", "", ""},
      {"space before = makes the key unknown", "[M]\nVERSION =1.0\n", 0, "M", "", "", ""},
      {"space after = stays in the value", "[M]\nVERSION= 1.0\n", 0, "M", " 1.0", "", ""},
      {"keys are upper-cased", "[M]\nversion=2\nOpt_Version=3\n", 0, "M", "2", "3", ""},
      {"URL keeps its //", "[M]\nDOWNLOADURL=http://h/x.zip?a=b\n", 1, "M", "", "", "http://h/x.zip?a=b"},
      {"value cut at ;", "[M]\nVERSION=1.0;old\n", 0, "M", "1.0", "", ""},
      {"quoted ; stays, quotes go", "[M]\nVERSION=\"1;0\"x;y\n", 0, "M", "1;0x", "", ""},
      {"// after = belongs to the value", "[M]\nVERSION=1 // two\n", 0, "M", "1 // two", "", ""},
      {"line comment", "[M]\n// VERSION=1\nVERSION=2\n", 0, "M", "2", "", ""},
      {"comment inside the key", "[M]\nVER//SION=1\n", 0, "M", "", "", ""},
      {"later value wins", "[M]\nVERSION=1\nVERSION=2\n", 0, "M", "2", "", ""},
      {"two key/value sections share the fields", "[A]\nVERSION=1\nOPT_VERSION=o\n[B]\nVERSION=2\n", 0,
       "B", "2", "o", ""},
      {"lower-case folder is a key/value section", "[folder]\nVERSION=3\nCREATE=x\n", 0, "folder", "3",
       "", ""},
      {"empty header is a key/value section", "[Main]\n[]\nVERSION=3\n", 0, "", "3", "", ""},
      {"END section ignores its lines", "[M]\nVERSION=1\n[END]\nVERSION=2\nDOWNLOADURL=u\n", 0, "M", "1",
       "", ""},
      {"lines before the first header are ignored", "VERSION=1\nDOWNLOADURL=u\n[M]\n", 0, "M", "", "", ""},
      {"<meta ends the document", "[M]\nVERSION=1\n<meta x=y>\nVERSION=2\nDOWNLOADURL=u\n", 0, "M", "1",
       "", ""},
      {"<meta after an empty line does not", "[M]\nVERSION=1\n\n<meta x>\nVERSION=2\n", 0, "M", "2", "",
       ""},
      {"<meta on the last piece does not", "[M]\nVERSION=1\n<meta", 0, "M", "1", "", ""},
      {"indented <meta does not", "[M]\n <meta>\nVERSION=2\n", 0, "M", "2", "", ""},
      {"a one-byte line joins the next", "[M]\nVERSION=1\nx\nOPT_VERSION=2\n", 0, "M", "1", "", ""},
      {"no line feed: one line", "[M]VERSION=1;DOWNLOADURL=u", 0, "M", "1", "", ""},
      {"versions and rows but no URL", "[M]\nVERSION=1\n[FILES]\nCOPY=a,b\n", 0, "M", "1", "", ""},
      {"URL in a later section still counts", "[A]\nDOWN_DAT_URL=d\n[B]\nVERSION=2\n", 1, "B", "2", "", ""},
      {"empty text", "", 0, "", "", "", ""},
  };
  for (const FieldCase& c : cases) {
    UpdateInfo info;
    EXPECT_EQ(info.ParseText(c.text), c.valid) << c.name;
    // The return value and the stored flag have to agree.
    EXPECT_EQ(info.m_bValid, c.valid) << c.name;
    EXPECT_EQ(info.GetSection(), c.section) << c.name;
    EXPECT_EQ(info.GetProgramVersion(), c.version) << c.name;
    EXPECT_EQ(info.GetOptVersion(), c.optVersion) << c.name;
    EXPECT_EQ(info.GetDownloadUrl(), c.downloadUrl) << c.name;
    // The text is kept whole, including what follows an END header or the point where reading
    // stopped.
    EXPECT_EQ(info.m_strText, c.text) << c.name;
  }
}

TEST(UpdateInfoParse, EveryKeyLandsInItsField) {
  UpdateInfo info;
  // Each key has a value of its own, so two swapped fields would show. OTHER is unknown and has to
  // be passed over without disturbing the rest.
  const std::string text =
      "[Main]\nDEBUG=1\nVERSION=v\nOPT_VERSION=o\nDAT_VERSION=d\nDEADLINE=dl\nPROJECT=p\n"
      "UPDATEVER=uv\nUPDATEURL=uu\nDOWNLOADURL=du\nDOWN_OPT_URL=ou\nDOWN_DAT_URL=tu\nOTHER=x\n";
  EXPECT_EQ(info.ParseText(text), 1);
  EXPECT_EQ(info.m_bDebug, 1);
  EXPECT_EQ(info.GetProgramVersion(), "v");
  EXPECT_EQ(info.GetOptVersion(), "o");
  EXPECT_EQ(info.GetDatVersion(), "d");
  EXPECT_EQ(info.m_strDeadline, "dl");
  EXPECT_EQ(info.m_strProject, "p");
  EXPECT_EQ(info.m_strUpdateVer, "uv");
  EXPECT_EQ(info.m_strUpdateUrl, "uu");
  EXPECT_EQ(info.GetDownloadUrl(), "du");
  EXPECT_EQ(info.GetDownOptUrl(), "ou");
  EXPECT_EQ(info.GetDownDatUrl(), "tu");

  const struct {
    const char* value;
    // Only the exact value 1 switches debugging on, compared after trimming and quote removal:
    // "01" gives 0, while a quoted 1 gives 1.
    int debug;
  } debugCases[] = {{"1", 1}, {"0", 0}, {"01", 0}, {"1 ", 1}, {"\"1\"", 1}, {"yes", 0}};
  for (const auto& c : debugCases) {
    UpdateInfo d;
    // A trailing blank is trimmed away with the line.
    d.ParseText(std::string("[M]\nDEBUG=") + c.value + "\n");
    EXPECT_EQ(d.m_bDebug, c.debug) << c.value;
  }
}

TEST(UpdateInfoParse, SignedDocumentKeys) {
  UpdateInfo info;
  // Mixed-case keys are matched after upper-casing. The last line contains an equals sign, but its
  // slashes come first, so no key is read from it.
  const std::string text =
      "[Main]\nVERSION=v\nSIGNED_AT=1700000000\ndownloadurl_sha256=aa\nDOWN_OPT_URL_SHA256=bb\n"
      "DOWN_DAT_URL_SHA256=cc\nSigned_By=fp\n//SIG:QUJD=\n";
  // The hash keys alone offer nothing to download; the signature line is a comment.
  EXPECT_EQ(info.ParseText(text), 0);
  EXPECT_EQ(info.m_strSignedAt, "1700000000");
  EXPECT_EQ(info.m_strDownloadUrlSha256, "aa");
  EXPECT_EQ(info.m_strDownOptUrlSha256, "bb");
  EXPECT_EQ(info.m_strDownDatUrlSha256, "cc");
  EXPECT_EQ(info.m_strSignedBy, "fp");
  EXPECT_EQ(info.GetProgramVersion(), "v");
}

TEST(UpdateInfoParse, LowestCoveredVersion) {
  const std::string without = "[Main]\nVERSION=1.3\nDOWNLOADURL=http://h/a.zip\n[FILES]\nCOPY a b\n";
  const std::string with = "[Main]\nVERSION=1.3\nmin_version=1.0\nDOWNLOADURL=http://h/a.zip\n"
                           "[FILES]\nCOPY a b\n";
  UpdateInfo plain;
  UpdateInfo bounded;
  EXPECT_EQ(plain.ParseText(without), 1);
  EXPECT_EQ(bounded.ParseText(with), 1);
  EXPECT_EQ(plain.GetMinVersion(), "");
  EXPECT_EQ(bounded.GetMinVersion(), "1.0");
  // Everything else reads as before: the key changes nothing for a parser that
  // does not know it.
  EXPECT_EQ(bounded.GetProgramVersion(), plain.GetProgramVersion());
  EXPECT_EQ(bounded.GetDownloadUrl(), plain.GetDownloadUrl());
  EXPECT_EQ(bounded.m_aFiles, plain.m_aFiles);
}

// One document and the three lists it must give. An empty string inside a list is a row of its
// own, unlike an empty list.
struct RowCase {
  const char* name;
  std::string text;
  Rows folder;
  Rows files;
  Rows registry;
};

// The three lists treat quotes differently. FILES drops them before it looks for a semicolon, so
// COPY="a;b",c turns into COPY=a;b,c and is cut to COPY=a. REGISTRY keeps them and cuts at the
// first semicolon outside them, so a command line with a quoted path survives and only the
// trailing note goes.
TEST(UpdateInfoParse, InstallScriptRows) {
  // In the header-mode case A[B=C opens a header, COPY=x,y is swallowed by it, and FOLDER] closes
  // it, so CREATE=z lands in the folder list. A lone equals sign normally joins the line after it,
  // but not when that line is the signature line; otherwise the signature would end up inside a
  // row.
  const RowCase cases[] = {
      {"one row each, document order kept",
       "[REGISTRY]\nADDKEY=HKCU\\A\n[FILES]\nCOPY=<TARGETDIR>,a.dll\nDELETE=<TARGETDIR>,b.dll\n"
       "[FOLDER]\nCREATE=<TARGETDIR>\\x\n",
       {"CREATE=<TARGETDIR>\\x"}, {"COPY=<TARGETDIR>,a.dll", "DELETE=<TARGETDIR>,b.dll"}, {"ADDKEY=HKCU\\A"}},
      {"FILES loses quotes and is cut at its first ;", "[FILES]\nCOPY=\"a;b\",c\n", {}, {"COPY=a"}, {}},
      {"FOLDER loses quotes", "[FOLDER]\nCREATE=\"<WINDIR>\\x y\"\n", {"CREATE=<WINDIR>\\x y"}, {}, {}},
      {"REGISTRY keeps quotes and a quoted ;",
       "[REGISTRY]\nADDVAL=HKCU\\R,Run,\"C:\\a;b\\x.exe\" /s;note\n", {}, {},
       {"ADDVAL=HKCU\\R,Run,\"C:\\a;b\\x.exe\" /s"}},
      {"a line without = is no row", "[FILES]\nCOPY a b\n\nCOPY=a,b\n", {}, {"COPY=a,b"}, {}},
      {"rows are trimmed", "[FILES]\n \t COPY=a,b \r\n", {}, {"COPY=a,b"}, {}},
      {"comment lines are no rows", "[FILES]\n// COPY=a,b\n", {}, {}, {}},
      {"// after = stays in the row", "[FILES]\nCOPY=a,b // c\n", {}, {"COPY=a,b // c"}, {}},
      {"header and row on one line", "[FILES]COPY=a,b\n", {}, {"[FILES]COPY=a,b"}, {}},
      {"a [ before = opens header mode across lines",
       "[FILES]\nA[B=C\nCOPY=x,y\nFOLDER]\nCREATE=z\n", {"CREATE=z"}, {}, {}},
      {"a row before ; only", "[FILES]\n;x=y\n", {}, {""}, {}},
      {"rows already marked DONE are kept", "[FOLDER]\nDONE=x\n", {"DONE=x"}, {}, {}},
      {"a section can appear twice", "[FILES]\nA=1\n[M]\nVERSION=1\n[FILES]\nB=2\n", {}, {"A=1", "B=2"}, {}},
      {"lower-case section names are key/value sections", "[files]\nCOPY=a,b\n", {}, {}, {}},
      // The signature line stands alone, whatever precedes it.
      {"a lone = before the signature line", "[FILES]\nCOPY=a,b\n=\n//SIG:AAAA\n", {}, {"COPY=a,b", "="}, {}},
      {"a lone = in REGISTRY", "[REGISTRY]\n=\n//SIG:AAAA", {}, {}, {"="}},
      {"an empty line before the signature line", "[FOLDER]\nCREATE=x\n\n//SIG:A=B\n", {"CREATE=x"}, {}, {}},
      {"a one-byte line still joins other lines", "[FILES]\n=\nSIG=1\n", {}, {"=\nSIG=1"}, {}},
  };
  for (const RowCase& c : cases) {
    UpdateInfo info;
    info.ParseText(c.text);
    // All three lists are compared each time, so a row that lands in the wrong one fails twice.
    EXPECT_EQ(info.m_aFolder, c.folder) << c.name;
    EXPECT_EQ(info.m_aFiles, c.files) << c.name;
    EXPECT_EQ(info.m_aRegistry, c.registry) << c.name;
  }
}

TEST(UpdateInfoParse, ParseLineTrimsTheCallersLine) {
  UpdateInfo info;
  std::string line = " \t[FILES]\r\n";
  // The argument is taken by reference and trimmed in place, so the caller sees the shortened line
  // afterwards.
  info.ParseLine(line);
  EXPECT_EQ(line, "[FILES]");
  EXPECT_EQ(info.m_nSectionType, UpdateInfo::kSectionFiles);
  std::string unclosed = "[Main";
  info.ParseLine(unclosed);
  // Without a closing bracket the parser stays in header mode, and the next line continues the
  // header.
  EXPECT_EQ(info.m_nSectionType, UpdateInfo::kSectionHeader);
}

TEST(UpdateInfoParse, GetSectionType) {
  const struct {
    const char* name;
    // Written as plain numbers, which pins the values behind the section constants.
    int type;
    const char* section;  // m_strSection afterwards, which starts as "before"
  } cases[] = {
      {"FOLDER", 4, "before"}, {"FILES", 5, "before"}, {"REGISTRY", 6, "before"}, {"END", 0, "before"},
      {"Main", 3, "Main"},     {"", 3, ""},            {"files", 3, "files"},     {"FILES ", 3, "FILES "},
      {" END", 3, " END"},
  };
  for (const auto& c : cases) {
    UpdateInfo info;
    // Tells the two outcomes apart: the four reserved names leave the stored section alone, while
    // other names, the empty one included, replace it and give type 3. The match is exact, so
    // "FILES " with a blank is an ordinary section.
    info.m_strSection = "before";
    EXPECT_EQ(info.GetSectionType(c.name), c.type) << c.name;
    EXPECT_EQ(info.m_strSection, c.section) << c.name;
  }
}

// The scan for a semicolon runs from the first byte, not from the start position. In K;EY=value it
// stops at index 1, before the value begins at 5, so the result is empty. In "K;"=v;w the first
// semicolon is quoted and the scan goes on to the one after v.
TEST(UpdateInfoParse, GetValue) {
  const struct {
    const char* line;
    std::size_t start;
    const char* value;
  } cases[] = {
      {"KEY=value", 4, "value"},
      {"KEY=a;b", 4, "a"},
      {"KEY=\"a;b\";c", 4, "\"a;b\""},
      {"KEY=\"a;b", 4, "\"a;b"},   // an open quote protects to the end
      {"K;EY=value", 5, ""},        // the ; before the start still stops the value
      {"\"K;\"=v;w", 5, "v"},       // quotes are counted from the first byte
      {"KEY=", 4, ""},
      {"KEY=v", 99, ""},
      {"a;b", 0, "a"},
      {"", 0, ""},
  };
  UpdateInfo info;
  for (const auto& c : cases) {
    EXPECT_EQ(info.GetValue(c.line, c.start), c.value) << c.line;
  }
}

TEST(UpdateInfoRows, CountReadAndMarkDone) {
  UpdateInfo info;
  // FILES appears twice and its rows go into one list: COPY, DONE and REGIST make three, since
  // DELETE has no equals sign and is no row.
  info.ParseText(
      "[FOLDER]\nCREATE=a\n[FILES]\nCOPY=x,y\nDONE=p,q\nDELETE\n[REGISTRY]\nADDKEY=HKCU\\K\n"
      "[FILES]\nREGIST=d,e\n");
  const int kFiles = UpdateInfo::kSectionFiles;
  EXPECT_EQ(info.RowCount(UpdateInfo::kSectionFolder), 1u);
  EXPECT_EQ(info.RowCount(kFiles), 3u);
  EXPECT_EQ(info.RowCount(UpdateInfo::kSectionRegistry), 1u);
  // Section types without a row list, key/value sections among them, count as empty and do not
  // fail.
  for (int other : {-1, 0, 1, 2, 3, 7}) {
    EXPECT_EQ(info.RowCount(other), 0u) << other;
    EXPECT_EQ(info.GetRow(other, 0), "") << other;
    info.MarkRowDone(other, 0);  // no list behind it: nothing happens
  }

  EXPECT_EQ(info.GetRow(kFiles, 0), "COPY=x,y");
  EXPECT_EQ(info.GetRow(kFiles, 1), "") << "a row the document marked done";
  EXPECT_EQ(info.GetRow(kFiles, 2), "REGIST=d,e");
  EXPECT_EQ(info.GetRow(kFiles, 3), "");
  // The largest possible index, which would slip through a bounds check that adds to it first.
  EXPECT_EQ(info.GetRow(kFiles, static_cast<std::size_t>(-1)), "");

  info.MarkRowDone(kFiles, 0);
  EXPECT_EQ(info.m_aFiles[0], "DONE=x,y");
  EXPECT_EQ(info.GetRow(kFiles, 0), "");
  // Marking a finished row again must leave it as it is, so a repeated call does no harm.
  info.MarkRowDone(kFiles, 0);
  EXPECT_EQ(info.m_aFiles[0], "DONE=x,y");
  info.MarkRowDone(kFiles, 1);
  EXPECT_EQ(info.m_aFiles[1], "DONE=p,q");
  // One past the last row: nothing is changed and no row is added.
  info.MarkRowDone(kFiles, 3);
  EXPECT_EQ(info.RowCount(kFiles), 3u);
  // The other lists are untouched.
  EXPECT_EQ(info.GetRow(UpdateInfo::kSectionFolder, 0), "CREATE=a");
  EXPECT_EQ(info.GetRow(UpdateInfo::kSectionRegistry, 0), "ADDKEY=HKCU\\K");
}

// Marking replaces what stands before the first equals sign, so COPY=a=b becomes DONE=a=b, and a
// row without one becomes just DONE. The keyword is compared exactly: DONEX, lower case and a
// leading blank all count as not done.
TEST(UpdateInfoRows, DoneIsTheWholeKeyword) {
  const struct {
    const char* row;
    bool done;
    const char* marked;
  } cases[] = {
      {"DONE=x", true, "DONE=x"},   {"DONE", true, "DONE"},          {"DONEX=x", false, "DONE=x"},
      {"done=x", false, "DONE=x"},  {" DONE=x", false, "DONE=x"},    {"COPY=a=b", false, "DONE=a=b"},
      {"", false, "DONE"},          {"COPY", false, "DONE"},
  };
  for (const auto& c : cases) {
    UpdateInfo info;
    // Put into the list directly, because parsing would trim " DONE=x" and would drop rows without
    // an equals sign.
    info.m_aRegistry.push_back(c.row);
    // GetRow gives an empty string both for a finished row and for a row that is empty, so the
    // second condition covers the latter.
    EXPECT_EQ(info.GetRow(UpdateInfo::kSectionRegistry, 0).empty(), c.done || *c.row == '\0') << c.row;
    info.MarkRowDone(UpdateInfo::kSectionRegistry, 0);
    EXPECT_EQ(info.m_aRegistry[0], c.marked) << c.row;
  }
}

TEST(UpdateInfoBadInput, NulBytesAreOrdinaryBytes) {
  UpdateInfo info;
  static const char kText[] = "[Ma\0in]\nVERSION=1\0x\n\0\0\n[FILES]\nCOPY=a\0,b\nDOWNLOADURL=u\n";
  // The length is passed because construction from the pointer alone would end at the first NUL;
  // the 1 takes off the literal's own terminator.
  const std::string text(kText, sizeof kText - 1);
  EXPECT_EQ(info.ParseText(text), 0);
  EXPECT_EQ(info.GetSection(), std::string("Ma\0in", 5));
  EXPECT_EQ(info.GetProgramVersion(), std::string("1\0x", 3));
  // DOWNLOADURL stands below FILES here, so it is stored as a row and offers no download; that is
  // why parsing gave 0.
  EXPECT_EQ(info.m_aFiles, (Rows{std::string("COPY=a\0,b", 9), "DOWNLOADURL=u"}));
}

TEST(UpdateInfoBadInput, Cp949TextPassesThrough) {
  UpdateInfo info;
  // Trail bytes of 949 include ASCII letters (here 0x61 of 놔 and 0x5A of 낱); they
  // must not be taken apart or changed.
  const std::string text =
      "[설정]\nVERSION=버전 1\nDOWNLOADURL=http://h/패치.zip\n[FILES]\nCOPY=<TARGETDIR>\\그림,놔낱.bmp\n";
  EXPECT_EQ(info.ParseText(text), 1);
  EXPECT_EQ(info.GetSection(), "설정");
  EXPECT_EQ(info.GetProgramVersion(), "버전 1");
  EXPECT_EQ(info.GetDownloadUrl(), "http://h/패치.zip");
  EXPECT_EQ(info.m_aFiles, Rows{"COPY=<TARGETDIR>\\그림,놔낱.bmp"});
}

TEST(UpdateInfoBadInput, LongLines) {
  const std::string big(1 << 20, 'a');
  {
    UpdateInfo info;
    EXPECT_EQ(info.ParseText("[M]\nVERSION=" + big + "\nDOWNLOADURL=u\n"), 1);
    EXPECT_EQ(info.GetProgramVersion(), big);
  }
  {
    // A megabyte of quoted semicolons on one row, without a line feed.
    const std::string row = "ADDVAL=\"" + std::string(1 << 20, ';') + "\"";
    UpdateInfo info;
    // Only the semicolon after the closing quote cuts the row. The text also has no final line
    // feed, so the last piece has to be parsed without one.
    EXPECT_EQ(info.ParseText("[REGISTRY]\n" + row + ";tail"), 0);
    EXPECT_EQ(info.m_aRegistry, Rows{row});
  }
  {
    UpdateInfo info;
    info.ParseText(std::string(1 << 20, '\n'));  // line feeds only: one blank line
    EXPECT_EQ(info.RowCount(UpdateInfo::kSectionFiles), 0u);
  }
}

TEST(UpdateInfoBadInput, AThousandSections) {
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    // Each round overwrites the version but adds a row, so the end state is the last version, 999,
    // beside all 1000 rows.
    text += "[S" + std::to_string(i) + "]\nVERSION=" + std::to_string(i) + "\n[FILES]\nCOPY=d,f" +
            std::to_string(i) + "\n";
  }
  UpdateInfo info;
  EXPECT_EQ(info.ParseText(text), 0);
  EXPECT_EQ(info.GetSection(), "S999");
  EXPECT_EQ(info.GetProgramVersion(), "999");
  ASSERT_EQ(info.RowCount(UpdateInfo::kSectionFiles), 1000u);
  EXPECT_EQ(info.GetRow(UpdateInfo::kSectionFiles, 999), "COPY=d,f999");
}

}  // namespace
