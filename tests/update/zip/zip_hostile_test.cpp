// An archive that lies about its entry (made by tests/update/zip/make_archives.py):
// whatever the data would give, nothing comes out but what the headers promise.
#include <gtest/gtest.h>

#include <string>

#include "archive_folder.h"
#include "support/scratch.h"
#include "update/zip/zip_archive.h"

namespace {

std::string Archive(const std::string& name) { return std::string(TARVO_ZIP_ARCHIVES) + "\\" + name; }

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
