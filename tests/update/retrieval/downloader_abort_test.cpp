// Abort of a running file transfer from another thread, as the update
// dialog's Cancel does while its job thread waits in Download.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "downloader_fixture.h"
#include "support/trace_capture.h"

namespace {

using tarvo_test::DownloaderTest;
using tarvo_test::Pattern;
using tarvo_test::ReadFile;
using tarvo_test::TestServer;
using tarvo_test::TraceCapture;

// Polls for up to ten seconds.
bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

TEST_F(DownloaderTest, AbortStopsARunningDownload) {
  struct Case {
    const char* settings;  // of the /body route; each answer takes some seconds
    bool bodyStarted;      // abort once the file holds bytes; otherwise once the request is in
  };
  const Case cases[] = {
      // Longer than a few of the engine's pieces, which WinINet fills before it returns.
      {"size=3000000,piece=65536,piece_delay=100", true},
      {"size=10,headers_delay=5000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    TraceCapture traces;
    std::string tag = tarvo_test::UniqueName("abort");
    std::string name = tag + ".zip";
    std::string url = Url("/body/" + tag + "/" + c.settings + "/" + name);
    std::string path = Folder() + name;
    HttpDownloader downloader;
    downloader.SetFolder(Folder());
    DownloadResult result;
    std::thread waiter([&] { result = downloader.Download(url); });
    bool ready = Eventually([&] {
      return c.bodyStarted ? !ReadFile(path).value_or("").empty() : !TestServer::Get().RequestsWith(tag).empty();
    });
    downloader.Abort();
    waiter.join();
    ASSERT_TRUE(ready);
    EXPECT_FALSE(result.Done()) << "an aborted transfer fails as a broken one";
    EXPECT_TRUE(traces.Has("Download failed: " + result.outcome + "\n"));
    EXPECT_LE(traces.Count("사용자가 너무 많습니다. 조금 더 기다려 주십시오.\n"), 1) << "no send after the abort";
    if (c.bodyStarted) {
      // What arrived before the abort stays on disk, and no more.
      std::string kept = ReadFile(path).value_or("");
      EXPECT_LT(kept.size(), 3000000u);
      EXPECT_TRUE(kept == Pattern(kept.size()));
    }
  }
}

// An aborted downloader starts nothing more.
TEST_F(DownloaderTest, AnAbortedDownloaderStartsNothing) {
  HttpDownloader downloader;
  downloader.SetFolder(Folder());
  downloader.Abort();
  std::string tag = tarvo_test::UniqueName("after");
  EXPECT_FALSE(downloader.Download(Url("/body/" + tag + "/size=10/" + tag + ".zip")).Done());
  EXPECT_TRUE(TestServer::Get().RequestsWith(tag).empty());
  EXPECT_FALSE(tarvo_test::Exists(Folder() + tag + ".zip"));
}

}  // namespace
