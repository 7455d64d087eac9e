// The MS-DOS attributes an entry carries, as the extracted file has them,
// read with the Win32 call itself: the file layer knows read-only alone.
#include <gtest/gtest.h>

#include <string>

#include "archive_folder.h"
#include "support/scratch.h"
#include "update/zip/zip_archive.h"
#include "win32/windows_support.h"

namespace {

TEST(ZipArchive, FileGetsTheEntrysAttributes) {
  ZipArchive archive;
  ASSERT_TRUE(archive.Open(std::string(TARVO_ZIP_ARCHIVES) + "\\py_attributes.zip"));
  tarvo_test::ScratchFolder target;
  const std::string folder = target.Path() + "\\";
  // Not the archive bit: Wine gives it to every file whatever is set.
  constexpr DWORD kShown = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  struct Case {
    const char* name;
    DWORD attributes;
  };
  const Case cases[] = {
      {"plain.txt", 0},
      {"archived.txt", 0},
      {"hidden.txt", FILE_ATTRIBUTE_HIDDEN},
      {"system.dll", FILE_ATTRIBUTE_SYSTEM},
      {"all.dll", kShown},
  };
  ASSERT_EQ(archive.GetCount(), static_cast<int>(sizeof cases / sizeof cases[0]));
  for (int i = 0; i < archive.GetCount(); ++i) {
    ZipEntryInfo info;
    ASSERT_TRUE(archive.GetEntryInfo(i, info));
    ASSERT_EQ(info.name, cases[i].name);
    ASSERT_EQ(archive.ExtractEntry(i, folder), ZipExtractResult::Extracted) << info.name;
    const DWORD got = GetFileAttributesA((folder + info.name).c_str());
    ASSERT_NE(got, INVALID_FILE_ATTRIBUTES) << info.name;
    EXPECT_EQ(got & kShown, cases[i].attributes) << info.name;
    // The scratch folder goes with what is in it.
    SetFileAttributesA((folder + info.name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

}  // namespace
