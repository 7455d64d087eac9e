// A download onto a disk that fills up: a real 1 MiB tmpfs (see
// tests/tools/small_volume.cmake) as the download folder's volume.
#include <gtest/gtest.h>

#include <string>

#include "downloader_fixture.h"
#include "support/small_volume.h"

namespace {

using tarvo_test::DownloaderTest;
using tarvo_test::Pattern;
using tarvo_test::ReadFile;

TEST_F(DownloaderTest, ADiskThatFillsUpFailsTheDownload) {
  TARVO_SMALL_VOLUME_OR_SKIP(volume);
  const std::string folder = volume + "\\dl\\";
  HttpDownloader downloader;
  downloader.SetFolder(folder);
  const std::string url = Url("/body/full/size=3000000/full.zip");
  Transfer(downloader, url);
  EXPECT_EQ("", downloader.PopFinished()) << "a file the disk could not hold is no finished download";
  EXPECT_EQ(url, downloader.PopPending()) << "the address goes back to the pending list";
  // The reason says why, before what failed.
  EXPECT_EQ(0u, downloader.m_strOutcome.find("disk full (system error ")) << downloader.m_strOutcome;
  EXPECT_NE(std::string::npos, downloader.m_strOutcome.find("): the body could not be kept")) << downloader.m_strOutcome;
  // What stays is the start of the body, as much as the disk took.
  const std::string kept = ReadFile(folder + "full.zip").value_or("");
  EXPECT_LT(kept.size(), 3000000u);
  EXPECT_TRUE(kept == Pattern(kept.size()));
}

}  // namespace
