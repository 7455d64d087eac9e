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
  EXPECT_EQ("", result_.path) << "a file the disk could not hold is no finished download";
  // The reason says why, before what failed.
  EXPECT_EQ(0u, result_.outcome.find("disk full (system error ")) << result_.outcome;
  EXPECT_NE(std::string::npos, result_.outcome.find("): the body could not be kept")) << result_.outcome;
  // What stays is the start of the body, as much as the disk took.
  const std::string kept = ReadFile(folder + "full.zip").value_or("");
  EXPECT_LT(kept.size(), 3000000u);
  EXPECT_TRUE(kept == Pattern(kept.size()));
}

}  // namespace
