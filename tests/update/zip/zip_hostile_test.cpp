// Archives that lie about their entries (made by tests/update/zip/make_archives.py):
// whatever they claim, nothing comes out but what the headers promise.
#include <gtest/gtest.h>

#include <string>

#include "archive_folder.h"
#include "support/scratch.h"
#include "update/zip/zip_archive.h"

namespace {

std::string Archive(const std::string& name) { return std::string(TARVO_ZIP_ARCHIVES) + "\\" + name; }

// Two central headers share one local header: each entry is read by its
// central header, so both files come out as listed, and nothing else.
TEST(ZipHostile, OverlappingEntriesEachGiveTheSharedData) {
  tarvo_test::ScratchFolder scratch;
  ZipArchive archive;
  ASSERT_TRUE(archive.Open(Archive("overlap.zip")));
  ASSERT_EQ(archive.GetCount(), 2);
  std::string shared;
  for (int i = 0; i < 10; ++i) shared += "shared data\n";
  for (int i = 0; i < 2; ++i) {
    ZipEntryInfo info;
    ASSERT_TRUE(archive.GetEntryInfo(i, info));
    EXPECT_EQ(archive.ExtractEntry(i, scratch.Path()), ZipExtractResult::Extracted);
    EXPECT_EQ(tarvo_test::ReadFile(scratch.Join(info.name)), shared) << info.name;
  }
}

// 3 MB of zeros whose headers say 1000 bytes: the extraction stops as broken
// data and leaves no file, instead of writing what the data would give.
TEST(ZipHostile, DataThatInflatesPastItsDeclaredSizeIsRefused) {
  tarvo_test::ScratchFolder scratch;
  ZipArchive archive;
  ASSERT_TRUE(archive.Open(Archive("wrong_size.zip")));
  ASSERT_EQ(archive.GetCount(), 1);
  for (std::uint32_t buffer : {ZipArchive::kDefaultBufferSize, 7u}) {
    SCOPED_TRACE(buffer);
    EXPECT_EQ(archive.ExtractEntry(0, scratch.Path(), buffer), ZipExtractResult::BadData);
    EXPECT_FALSE(tarvo_test::Exists(scratch.Join("zeros.bin")));
  }
}

}  // namespace
