// Extracting onto a disk that fills up: a real 1 MiB tmpfs (see
// tests/tools/small_volume.cmake), an entry of 3 MB, then a small one.
#include <gtest/gtest.h>

#include <string>

#include "archive_folder.h"
#include "platform/status.h"
#include "support/scratch.h"
#include "support/small_volume.h"
#include "update/zip/zip_archive.h"

namespace {

TEST(ZipDiskFull, AnEntryTheDiskCannotHoldFailsAndLeavesNoFile) {
  TARVO_SMALL_VOLUME_OR_SKIP(volume);
  ZipArchive archive;
  ASSERT_TRUE(archive.Open(std::string(TARVO_ZIP_ARCHIVES) + "\\py_zeros.zip"));
  ASSERT_EQ(archive.GetCount(), 2);
  platform::ClearNotedFailure();
  EXPECT_EQ(archive.ExtractEntry(0, volume), ZipExtractResult::WriteFailed);
  // Why, for the unpacking step's reason.
  EXPECT_EQ(platform::Cause::DiskFull, platform::NotedFailure().cause()) << platform::NotedFailure().Text();
  EXPECT_FALSE(tarvo_test::Exists(volume + "\\zeros.bin")) << "the partly written file is removed";
  // Its space is free again: the next entry fits.
  EXPECT_EQ(archive.ExtractEntry(1, volume), ZipExtractResult::Extracted);
  EXPECT_EQ(tarvo_test::ReadFile(volume + "\\small.txt").value_or("").size(), 2000u);
}

}  // namespace
