// Extraction onto a file that another process holds open without sharing:
// the entry fails, the file keeps its bytes, and the other entries still
// extract. (A read-only target cannot be tried here: the tests run as root,
// and Wine's read-only is the Unix write bit, which root passes.)
#include <gtest/gtest.h>

#include <string>

#include "archive_folder.h"
#include "support/file_holder.h"
#include "support/scratch.h"
#include "update/zip/zip_archive.h"

namespace {

const std::string kArchive = std::string(TARVO_ZIP_ARCHIVES) + "\\py_zeros.zip";  // zeros.bin, small.txt

TEST(ZipLockedTarget, AFileHeldByAnotherProcessIsLeftAsItIs) {
  tarvo_test::ScratchFolder scratch;
  const std::string target = scratch.Join("small.txt");
  ZipArchive archive;
  ASSERT_TRUE(archive.Open(kArchive));
  {
    tarvo_test::HeldFile held(target);
    ASSERT_TRUE(held.Holding());
    EXPECT_EQ(archive.ExtractEntry(1, scratch.Path()), ZipExtractResult::WriteFailed);
    EXPECT_EQ(archive.ExtractEntry(0, scratch.Path()), ZipExtractResult::Extracted);
  }
  EXPECT_EQ(tarvo_test::ReadFile(target), std::string()) << "the held file keeps what it had";
  EXPECT_EQ(tarvo_test::ReadFile(scratch.Join("zeros.bin")).value_or("").size(), 3000000u);
  // Once the holder has gone, the entry extracts.
  EXPECT_EQ(archive.ExtractEntry(1, scratch.Path()), ZipExtractResult::Extracted);
  EXPECT_EQ(tarvo_test::ReadFile(target).value_or("").size(), 2000u);
}

}  // namespace
