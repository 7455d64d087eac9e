// Text mode holds at most 1 MiB: a larger answer, announced or not, or one
// without end, is treated as no answer at all, and the caller learns it as
// soon as the bound is passed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "downloader_fixture.h"
#include "support/trace_capture.h"

#ifdef _WIN32
constexpr bool kWine = true;
#else
constexpr bool kWine = false;
#endif

namespace {

using tarvo_test::DownloaderTest;
using tarvo_test::TestServer;
using tarvo_test::TraceCapture;

constexpr std::size_t kLimit = 1 << 20;
constexpr unsigned kPatience = 60000;
const std::string kReadError = "서버로부터 읽기 오류가 발생하였습니다. 잠시후 다시 사용하여 주십시오.\nError Location = 7\n";

// The server's padded document of `size` bytes.
std::string Document(std::size_t size) {
  std::string body = "[UPDATE]\r\nVERSION=9.9\r\n";
  std::size_t head = body.size();
  for (std::size_t i = 0; i < (size - head) / 2; ++i) body += "\r\n";
  body.resize(size, '\n');
  return body;
}

TEST_F(DownloaderTest, DocumentsUpToTheBoundArrive) {
  const char* framings[] = {"length", "chunked"};
  for (const char* framing : framings) {
    SCOPED_TRACE(framing);
    HttpDownloader downloader;
    std::string url = Url("/document/" + tarvo_test::UniqueName("whole") + "?size=1048576&framing=" + framing);
    EXPECT_TRUE(downloader.FetchText(url, 20000) == Document(kLimit));
  }
}

TEST_F(DownloaderTest, DocumentsBeyondTheBoundAreNoAnswer) {
  const char* queries[] = {
      "/document/TAG?size=1048577",
      "/document/TAG?size=2097152",
      "/document/TAG?size=2097152&framing=chunked",
      "/endless/TAG?framing=none",
      "/endless/TAG?framing=chunked",
  };
  for (std::string query : queries) {
    SCOPED_TRACE(query);
    std::string tag = tarvo_test::UniqueName("bound");
    query.replace(query.find("TAG"), 3, tag);
    TraceCapture traces;
    {
      HttpDownloader downloader;
      // Told at once, not at the time-out (which no passing run comes near).
      auto start = std::chrono::steady_clock::now();
      EXPECT_TRUE(downloader.FetchText(Url(query), kPatience).empty());
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kPatience))
          << "the caller waited out its time-out";
      EXPECT_FALSE(traces.Has("Text handed back\n"));
    }
    if (query.find("/endless/") == std::string::npos) continue;
    // Under Wine the connection of a chunked body left unread stays open after
    // every handle is closed (a body with a close at its end does not), so an
    // endless chunked body never shows its client leaving.
    if (kWine && query.find("chunked") != std::string::npos) continue;
    // The transfer left by itself at the bound: had it read on until the
    // time-out stopped it, its last read would have failed with a trace.
    long long sent = -1;
    for (int i = 0; i < 1000 && sent < 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      sent = TestServer::Get().SentBeforeGone(tag);
    }
    EXPECT_GT(sent, static_cast<long long>(kLimit));
    EXPECT_FALSE(traces.Has(kReadError));
    EXPECT_FALSE(traces.Has("Text handed back\n"));
  }
}

}  // namespace
