// Progress of file transfers, as the downloader reports it to its caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "downloader_fixture.h"
#include "support/scratch.h"

namespace {

using tarvo_test::DownloaderTest;
using tarvo_test::Pattern;

enum class Progress { None, ToTheEnd };

struct ProgressCase {
  const char* path;
  Progress progress;
  std::size_t most;  // when not 0: at most this many positions
};

// A report after each piece that raises the percent, only forward, never
// past 100, ending at 100; a piece that passes many percents is one report,
// not one per percent.
TEST_F(DownloaderTest, ProgressIsReportedPieceByPiece) {
  const ProgressCase cases[] = {
      {"/body/plen/size=100000/plen.zip", Progress::ToTheEnd, 0},
      // Pieces of 12.5 % and of 40 %.
      {"/body/ppieces/size=32768,piece=4096,piece_delay=10/ppieces.zip", Progress::ToTheEnd, 16},
      {"/body/ptail/size=10000,piece=4096,piece_delay=10/ptail.zip", Progress::ToTheEnd, 6},
      // One piece for the whole body.
      {"/body/pwhole/size=3000/pwhole.zip", Progress::ToTheEnd, 2},
      // Pieces below one percent: a piece that leaves the percent as it was sends nothing.
      {"/body/psmall/size=40000,piece=100,piece_delay=1/psmall.zip", Progress::ToTheEnd, 100},
      {"/body/plarge/size=3000000/plarge.zip", Progress::ToTheEnd, 100},
      // Announced lengths below the body never show as more than all of it.
      {"/body/punder/size=20000,framing=chunked,cl=5/punder.zip", Progress::ToTheEnd, 0},
      {"/body/plonger/size=20000,cl=6000/plonger.zip", Progress::ToTheEnd, 0},
      // Without an announced length there is nothing to show.
      {"/body/pnolen/size=20000,framing=none/pnolen.zip", Progress::None, 0},
      {"/body/pchunk/size=20000,framing=chunked/pchunk.zip", Progress::None, 0},
      {"/body/pempty/size=0/pempty.zip", Progress::None, 0},
      {"/body/pauth/size=90,status=401,auth=basic/pauth.zip", Progress::None, 0},
      {"/body/pmiss/size=10,status=404/pmiss.zip", Progress::None, 0},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<int> positions;
    HttpDownloader downloader;
    downloader.SetFolder(Folder());
    downloader.m_fnProgress = [&positions](int percent) { positions.push_back(percent); };
    Transfer(downloader, Url(c.path));
    if (c.progress == Progress::None) {
      EXPECT_TRUE(positions.empty()) << positions.size() << " positions, the first " << positions[0];
      continue;
    }
    ASSERT_FALSE(positions.empty());
    for (std::size_t i = 0; i < positions.size(); ++i) {
      EXPECT_GE(positions[i], 0) << "position " << i;
      EXPECT_LE(positions[i], 100) << "position " << i;
      if (i > 0) {
        EXPECT_GT(positions[i], positions[i - 1]) << "position " << i;
      }
    }
    EXPECT_EQ(100, positions.back());
    if (c.most != 0) {
      EXPECT_LE(positions.size(), c.most);
    }
  }
}

// A caller that asks for no progress gets the whole file all the same.
TEST_F(DownloaderTest, WithoutAProgressCallback) {
  HttpDownloader downloader;
  downloader.SetFolder(Folder());
  Transfer(downloader, Url("/body/pquiet/size=50000/pquiet.zip"));
  EXPECT_EQ(Folder() + "pquiet.zip", result_.path);
  EXPECT_TRUE(tarvo_test::ReadFile(Folder() + "pquiet.zip").value_or("") == Pattern(50000));
}

}  // namespace
