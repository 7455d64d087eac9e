// The patch keys and PATCH rows as the updater reads them: only a complete,
// well-formed entry names a patch archive or a patch, whatever else a
// document holds.
#include <gtest/gtest.h>

#include <string>

#include "update/document/patch_release.h"
#include "update/document/update_info.h"

namespace {

const std::string kBase(64, 'a');
const std::string kResult(64, 'b');

UpdateInfo Parsed(const std::string& text) {
  UpdateInfo info;
  info.ParseText(text);
  return info;
}

TEST(PatchRelease, TheArchiveForTheInstalledVersion) {
  const std::string keys = "[Main]\r\nVERSION=1.3\r\nDOWNLOADURL=http://h/full.zip\r\nPATCH_FROM_1=1.0\r\n"
                           "PATCH_URL_1=http://h/p1.zip\r\nPATCH_URL_1_SHA256=" + kBase + "\r\npatch_from_2=1.1\r\n"
                           "PATCH_URL_2=http://h/p2.zip\r\nPATCH_URL_2_SHA256=" + kResult + "\r\n";
  struct Case {
    std::string extra, installed;
    bool found;
    std::string url;
  } cases[] = {
      {"", "1.0", true, "http://h/p1.zip"},
      {"", "1.1", true, "http://h/p2.zip"},  // keys are read in any case, as every key
      {"", "1.2", false, ""},
      {"", "", false, ""},  // a fresh install has no base
      {"PATCH_URL_1_SHA256=ABC\r\n", "1.0", false, ""},  // no hash of 64 lower-case hex digits
      {"PATCH_URL_1=\r\n", "1.0", false, ""},
      {"PATCH_FROM_X=1.2\r\nPATCH_URL_X=u\r\nPATCH_URL_X_SHA256=" + kBase + "\r\n", "1.2", false, ""},
  };
  for (const Case& c : cases) {
    const UpdateInfo info = Parsed(keys + c.extra);
    PatchArchive archive;
    EXPECT_EQ(FindPatchArchive(info, c.installed, archive), c.found) << c.extra << c.installed;
    if (c.found) {
      EXPECT_EQ(archive.url, c.url);
    }
    // An updater from before patches reads the same offer.
    EXPECT_EQ(info.GetDownloadUrl(), "http://h/full.zip");
    EXPECT_EQ(info.GetSection(), "Main");
  }
}

TEST(PatchRelease, RowsAreReadOnlyWhenWellFormed) {
  struct Case {
    std::string row;
    bool read;
  } cases[] = {
      {"PATCH=1,<TARGETDIR>,data\\big.dat," + kBase + "," + kResult + ",300000", true},
      {"PATCH=1,<TARGETDIR>,data\\big.dat," + kBase + "," + kResult, false},  // no size
      {"PATCH=1,<TARGETDIR>,data\\big.dat," + kBase + "," + kResult + ",3e5", false},
      {"PATCH=1,<TARGETDIR>,," + kBase + "," + kResult + ",1", false},  // no path
      {"PATCH=one,<TARGETDIR>,a," + kBase + "," + kResult + ",1", false},
      {"PATCH=1,<TARGETDIR>,a," + kBase.substr(1) + "," + kResult + ",1", false},
      {"PATCH=1,<TARGETDIR>,a," + kBase + "," + kResult + ",99999999999999999999", false},  // beyond 64 bits
      {"COPY=<TARGETDIR>,a", false},
  };
  for (const Case& c : cases) {
    const UpdateInfo info = Parsed("[Main]\r\nDOWNLOADURL=u\r\n[FILES]\r\n" + c.row + "\r\n");
    const std::vector<PatchRow> rows = PatchRowsOf(info, "1");
    ASSERT_EQ(rows.size(), c.read ? 1u : 0u) << c.row;
    if (!c.read) continue;
    EXPECT_EQ(rows[0].folder, "<TARGETDIR>");
    EXPECT_EQ(rows[0].path, "data\\big.dat");
    EXPECT_EQ(rows[0].baseSha256, kBase);
    EXPECT_EQ(rows[0].resultSha256, kResult);
    EXPECT_EQ(rows[0].resultSize, 300000u);
    EXPECT_TRUE(PatchRowsOf(info, "2").empty());
  }
  EXPECT_EQ(PatchEntry("3", "data\\big.dat"), ".patches\\3\\data\\big.dat");
}

}  // namespace
