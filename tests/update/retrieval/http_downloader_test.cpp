// The download engine against the test server on loopback, with real files.
#include "update/retrieval/http_downloader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <thread>
#include <vector>

#include "downloader_fixture.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "support/trace_capture.h"

namespace {

using tarvo_test::DownloaderTest;
using tarvo_test::Pattern;
using tarvo_test::ReadFile;
using tarvo_test::TestServer;
using tarvo_test::TraceCapture;

#ifdef _WIN32
constexpr bool kWinInet = true;
#else
constexpr bool kWinInet = false;
#endif

const std::string kTooManyUsers = "사용자가 너무 많습니다. 조금 더 기다려 주십시오.\n";
const std::string kWrongAnswer = "서버로부터 잘못된 응답이 수신되었습니다. 잠시후 사용하여 주십시오.\nError Location = 6\n";
const std::string kReadError = "서버로부터 읽기 오류가 발생하였습니다. 잠시후 다시 사용하여 주십시오.\nError Location = 7\n";

std::string CannotWrite(const std::string& path) { return path + " 디렉토리에 더 이상 쓰기가 불가능 합니다.\n"; }

std::string Sha256Of(const std::string& bytes) {
  platform::Sha256 hash;
  hash.Add(bytes.data(), bytes.size());
  return hash.FinishHex();
}

enum class Outcome { Finished, Failed };

struct FileCase {
  const char* path;     // on the test server; the last segment is the file name
  Outcome outcome;
  // Finished: the file holds this much of the pattern. Failed: when not 0, the
  // body broke off and the file keeps this much, each piece being written
  // before the next is read.
  std::size_t size;
  std::string trace;    // a text the transfer must trace; empty: none asked for
};

TEST_F(DownloaderTest, FileModeOutcomesByAnswer) {
  const FileCase cases[] = {
      {"/body/len/size=10000/len.zip", Outcome::Finished, 10000, ""},
      {"/body/nolen/size=5000,framing=none/nolen.zip", Outcome::Finished, 5000, ""},
      {"/body/chunked/size=9000,framing=chunked/chunked.zip", Outcome::Finished, 9000, ""},
      {"/body/large/size=3000000/large.zip", Outcome::Finished, 3000000, ""},
      {"/body/slow/size=3000,piece=300,piece_delay=20/slow.zip", Outcome::Finished, 3000, ""},
      {"/body/empty/size=0/empty.zip", Outcome::Finished, 0, ""},
      // No credentials are offered: the answer ends as an empty, finished file.
      {"/body/auth/size=90,status=401,auth=basic/auth401.zip", Outcome::Finished, 0, ""},
      {"/body/auth/size=90,status=407,auth=proxy/auth407.zip", Outcome::Finished, 0, ""},
      {"/redirect/r301/code=301,to=%2Fbody%2Fr301t%2Fsize=1234%2Ft.zip/moved.zip", Outcome::Finished, 1234, ""},
      {"/redirect/r302/code=302,to=%2Fbody%2Fr302t%2Fsize=4321%2Ft.zip/found.zip", Outcome::Finished, 4321, ""},
      // A Content-Length beside chunks, far below the body: the body counts.
      {"/body/under/size=10000,framing=chunked,cl=5/under.zip", Outcome::Finished, 10000, ""},
      {"/body/missing/size=10,status=404/missing.zip", Outcome::Failed, 0, kWrongAnswer},
      {"/body/broken/size=10,status=500/broken.zip", Outcome::Failed, 0, kWrongAnswer},
      // No range was asked for: a part of a file, whatever range it names, is no whole body.
      {"/body/partial/size=700,status=206/partial.zip", Outcome::Failed, 0, kWrongAnswer},
      {"/body/tail/size=5,status=206,content_range=bytes%20100-104%2F105/tail.zip", Outcome::Failed, 0, kWrongAnswer},
      {"/body/all/size=5,status=206,content_range=bytes%200-4%2F5/all.zip", Outcome::Failed, 0, kWrongAnswer},
      // A body that stops short of its announced length is no whole file.
      {"/body/reset/size=100000,reset_after=50000/reset.zip", Outcome::Failed, 0, kReadError},
      {"/body/short/size=100,cl=5000/short.zip", Outcome::Failed, 100, kReadError},
      {"/body/shortlarge/size=200000,cl=300000/shortlarge.zip", Outcome::Failed, 200000, kReadError},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.path);
    TraceCapture traces;
    HttpDownloader downloader;
    downloader.SetFolder(Folder());
    downloader.m_bHashFiles = true;
    std::string url = Url(c.path);
    Transfer(downloader, url);
    std::string name = std::string(c.path).substr(std::string(c.path).rfind('/') + 1);
    if (c.outcome == Outcome::Finished) {
      EXPECT_EQ(Folder() + name, result_.path);
      auto bytes = ReadFile(Folder() + name);
      ASSERT_TRUE(bytes.has_value());
      EXPECT_TRUE(*bytes == Pattern(c.size)) << "size " << bytes->size();
      // Hashed while written: the digest of the file as it lies on disk.
      EXPECT_EQ(result_.sha256, Sha256Of(*bytes));
    } else {
      EXPECT_EQ("", result_.path);
      EXPECT_EQ("", result_.sha256);
      EXPECT_FALSE(result_.outcome.empty()) << "a failure says why";
      if (c.size) {
        EXPECT_TRUE(ReadFile(Folder() + name).value_or("") == Pattern(c.size));
      }
    }
    if (!c.trace.empty()) {
      EXPECT_TRUE(traces.Has(c.trace));
    }
  }
}

// Answers that are not HTTP, or whose Content-Length is no number. WinINet
// takes a line without a status as an old-style answer with status 200 and
// reads rubbish lengths as none; libcurl refuses both answers, so every send
// fails. Either way nothing crashes and nothing false is finished.
TEST_F(DownloaderTest, AnswersThatAreNotHttp) {
  struct Case {
    const char* path;
    Outcome winInet;
    std::string winInetTrace;
    std::size_t winInetSize;
  };
  const Case cases[] = {
      {"/garbage/junk/line=GARBAGE/junk.zip", Outcome::Finished, "", 0},
      {"/garbage/nostatus/line=HTTP%2F1.1 ABC Nonsense/nostatus.zip", Outcome::Failed, kWrongAnswer, 0},
      {"/body/nan/size=100,cl=abc/nan.zip", Outcome::Finished, "", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TraceCapture traces;
    HttpDownloader downloader;
    downloader.SetFolder(Folder());
    Transfer(downloader, Url(c.path));
    const std::string finished = result_.path;
    if (!kWinInet) {
      EXPECT_EQ("", finished);
      EXPECT_EQ(9, traces.Count(kTooManyUsers));
      continue;
    }
    if (c.winInet == Outcome::Failed) {
      EXPECT_EQ("", finished);
      EXPECT_TRUE(traces.Has(c.winInetTrace));
    } else {
      ASSERT_NE("", finished);
      auto bytes = ReadFile(finished);
      ASSERT_TRUE(bytes.has_value());
      if (c.winInetSize) {
        EXPECT_TRUE(*bytes == Pattern(c.winInetSize));
      }
    }
  }
}

TEST_F(DownloaderTest, TheRequestOnTheWire) {
  HttpDownloader downloader;
  std::string tag = tarvo_test::UniqueName("wire");
  std::string path = "/body/" + tag + "?size=3&WinOS=5.1&x=%41b";
  EXPECT_EQ(Pattern(3), downloader.FetchText(Url(path), 20000));
  auto seen = TestServer::Get().RequestsWith(tag);
  ASSERT_EQ(1u, seen.size());
  const tarvo_test::SeenRequest& request = seen[0];
  EXPECT_EQ("GET " + path + " HTTP/1.1", request.line);
  EXPECT_EQ("http_downloader_test", request.Header("User-Agent"));
  EXPECT_EQ("*/*", request.Header("Accept"));
  EXPECT_EQ("no-cache", request.Header("Pragma"));
  if (request.HasHeader("Cache-Control")) {
    EXPECT_EQ("no-cache", request.Header("Cache-Control"));
  }
  std::string connection = request.Header("Connection");
  for (char& ch : connection) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ("keep-alive", connection);
  EXPECT_FALSE(request.HasHeader("Authorization"));
  EXPECT_FALSE(request.HasHeader("Range"));
}

// The file name comes from the address, and the address from the server's
// document: a name that would leave the download folder is never opened.
TEST_F(DownloaderTest, NamesThatLeaveTheFolderAreRefused) {
  const char* names[] = {"..\\outside.zip", "C:outside.zip", "stream.zip:hidden", "..", ".", ".. "};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TraceCapture traces;
    HttpDownloader downloader;
    downloader.SetFolder(Folder());
    std::string raw = name;
    Transfer(downloader, Url("/body/escape/size=10/" + raw));
    EXPECT_EQ("", result_.path);
    EXPECT_TRUE(traces.Has(CannotWrite(Folder() + raw)));
    EXPECT_FALSE(tarvo_test::Exists(scratch_.Join("outside.zip")));
    EXPECT_FALSE(tarvo_test::Exists(Folder() + "outside.zip"));
  }
}

TEST_F(DownloaderTest, DestinationsAndFolders) {
  // A name-less address writes to the folder itself, which cannot be opened.
  {
    TraceCapture traces;
    HttpDownloader downloader;
    downloader.SetFolder(Folder());
    Transfer(downloader, Url("/body/noname/size=10/"));
    EXPECT_EQ("", result_.path);
    EXPECT_TRUE(traces.Has(CannotWrite(Folder())));
  }
  // An address without any '/' is fetched with "http://" in front, as SetupFile.exe.
  {
    HttpDownloader downloader;
    downloader.SetFolder(Folder());
    std::string bare = "127.0.0.1:" + std::to_string(TestServer::Get().Port());
    Transfer(downloader, bare);
    EXPECT_EQ(Folder() + "SetupFile.exe", result_.path);
    EXPECT_EQ(std::string("tarvo test server\n"), ReadFile(Folder() + "SetupFile.exe").value_or(""));
  }
  // Missing folders are made; a read-only older copy is replaced.
  {
    std::string deep = scratch_.Join("a\\b\\c") + "\\";
    tarvo_test::WriteFile(deep + "old.zip", "older copy, longer than the new one");
    ASSERT_TRUE(platform::SetReadOnly(deep + "old.zip", true));
    HttpDownloader downloader;
    downloader.SetFolder(deep);
    Transfer(downloader, Url("/body/old/size=20/old.zip"));
    EXPECT_EQ(deep + "old.zip", result_.path);
    EXPECT_TRUE(ReadFile(deep + "old.zip").value_or("") == Pattern(20));
  }
}

TEST_F(DownloaderTest, AFailingWriteFailsTheTransferWithoutText) {
  TraceCapture traces;
  HttpDownloader downloader;
  downloader.SetFolder(Folder());
  platform::FailFileCallsAfter(platform::FileCall::Write, 1);
  // Some pieces long, so that a second write comes.
  Transfer(downloader, Url("/body/full/size=3000000/full.zip"));
  platform::ResetFileFaults();
  EXPECT_EQ("", result_.path);
  // The injected failure carries a cause of its own, in front of the reason.
  EXPECT_NE(std::string::npos, result_.outcome.find("the body could not be kept")) << result_.outcome;
  for (const std::string& text : traces.Texts()) {
    EXPECT_EQ(std::string::npos, text.find("Error Location")) << text;
    EXPECT_EQ(std::string::npos, text.find("디렉토리")) << text;
  }
  EXPECT_TRUE(traces.Has("Download failed: " + result_.outcome + "\n"));
}

TEST_F(DownloaderTest, DownloadReturnsTheResult) {
  TraceCapture traces;
  HttpDownloader downloader;
  downloader.SetFolder(Folder());
  const DownloadResult done = downloader.Download(Url("/body/now/size=5000/now.zip"));
  EXPECT_TRUE(done.Done());
  EXPECT_EQ(Folder() + "now.zip", done.path);
  EXPECT_EQ("complete", done.outcome);
  EXPECT_FALSE(done.error.has_value());
  EXPECT_TRUE(ReadFile(Folder() + "now.zip").value_or("") == Pattern(5000));
  EXPECT_TRUE(traces.Has("Download done\n"));
  EXPECT_EQ("", done.sha256) << "nobody asked for the hash";

  // A failed transfer says so, with its reason, and never that it is done.
  TraceCapture failed;
  HttpDownloader missing;
  missing.SetFolder(Folder());
  const DownloadResult gone = missing.Download(Url("/body/now404/size=10,status=404/now404.zip"));
  EXPECT_FALSE(gone.Done());
  EXPECT_EQ("HTTP 404", gone.outcome);
  EXPECT_FALSE(gone.error.has_value()) << "an answer of the server is no failure of the library";
  EXPECT_TRUE(failed.Has("Download failed: HTTP 404\n"));
  EXPECT_FALSE(failed.Has("Download done\n"));

  // A failure of the library carries its cause.
  HttpDownloader refused;
  refused.SetFolder(Folder());
  const DownloadResult nothing = refused.Download("http://127.0.0.1:1/refused.zip");
  ASSERT_TRUE(nothing.error.has_value());
  EXPECT_EQ(platform::HttpFailure::kCannotConnect, nothing.error->failure);
  EXPECT_EQ(0u, nothing.outcome.find(platform::HttpFailureText(platform::HttpFailure::kCannotConnect)))
      << nothing.outcome;

  // A new downloader with nothing to fetch starts nothing.
  HttpDownloader idle;
  const DownloadResult none = idle.Download("");
  EXPECT_FALSE(none.Done());
  EXPECT_EQ("no address", none.outcome);
}

// One downloader fetches one file after another: a failed transfer leaves
// nothing behind that changes the next.
TEST_F(DownloaderTest, TransfersInTurn) {
  struct Case {
    const char* first;
    bool firstDone;
  };
  const Case cases[] = {
      {"/body/first/size=20/first.zip", true},
      {"/body/gone/size=10,status=404/gone.zip", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    HttpDownloader downloader;
    downloader.SetFolder(Folder());
    const DownloadResult first = downloader.Download(Url(c.first));
    EXPECT_EQ(c.firstDone, first.Done());
    const DownloadResult second = downloader.Download(Url("/body/second/size=30/second.zip"));
    EXPECT_EQ(Folder() + "second.zip", second.path);
    EXPECT_EQ("complete", second.outcome);
    EXPECT_TRUE(ReadFile(Folder() + "second.zip").value_or("") == Pattern(30));
  }
}

// Transfers that never get an answer: an address of another scheme cannot be
// requested; a port where nothing listens fails every one of the nine sends.
TEST_F(DownloaderTest, TransfersWithoutAnAnswer) {
  struct Case {
    std::string url;
    int sends;          // traced failed sends
    std::string trace;  // empty: no Error Location text at all
  };
  const std::string kNoRequest = "서버로부터 응답을 받지 못 했습니다. 잠시후 사용하여 주십시오.\nError Location = 4\n";
  const Case cases[] = {
      {"ftp://127.0.0.1:" + std::to_string(TestServer::Get().Port()) + "/other.zip", 0, kNoRequest},
      {"http://127.0.0.1:1/refused.zip", 9, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    TraceCapture traces;
    HttpDownloader downloader;
    downloader.SetFolder(Folder());
    Transfer(downloader, c.url);
    EXPECT_EQ("", result_.path);
    EXPECT_EQ(c.sends, traces.Count(kTooManyUsers));
    if (c.trace.empty()) {
      for (const std::string& text : traces.Texts()) EXPECT_EQ(std::string::npos, text.find("Error Location")) << text;
    } else {
      EXPECT_TRUE(traces.Has(c.trace));
    }
    EXPECT_TRUE(traces.Has("Download failed: " + result_.outcome + "\n"));
  }
}

TEST(DownloaderFolder, Defaults) {
  HttpDownloader downloader;
  EXPECT_EQ("C:\\", downloader.GetFolder());
  downloader.SetFolder("");
  std::string program = platform::ExecutablePath();
  EXPECT_EQ(program.substr(0, program.rfind('\\')) + "\\Update\\", downloader.GetFolder());
  downloader.SetFolder("D:\\x\\");
  EXPECT_EQ("D:\\x\\", downloader.GetFolder());
}

// Text mode: the body in memory, or empty text.
TEST_F(DownloaderTest, TextModeOutcomes) {
  struct Case {
    const char* path;
    std::string body;
    bool finished;  // handed back
    unsigned timeoutMs;
  };
  const Case cases[] = {
      {"/body/t200?size=3000", Pattern(3000), true, 20000},
      {"/body/tchunk?size=9000&framing=chunked", Pattern(9000), true, 20000},
      {"/body/tempty?size=0", "", true, 20000},
      {"/body/t401?size=50&status=401&auth=basic", "", true, 20000},
      {"/body/t407?size=50&status=407&auth=proxy", "", true, 20000},
      {"/redirect/tr?code=302&to=/body/trt%3Fsize%3D77", Pattern(77), true, 20000},
      // A failure signals nothing: the caller gets empty text at its time-out.
      {"/body/t404?size=10&status=404", "", false, 1000},
      {"/body/tshort?size=10&cl=50", "", false, 1000},
      // A part is no document: no range was asked for.
      {"/body/t206?size=10&status=206", "", false, 1000},
      {"/body/t206r?size=10&status=206&content_range=bytes%200-9%2F10", "", false, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TraceCapture traces;
    HttpDownloader downloader;
    downloader.SetFolder("");
    std::string url = Url(c.path);
    EXPECT_TRUE(downloader.FetchText(url, c.timeoutMs) == c.body);
    EXPECT_EQ(c.finished, traces.Has("Text handed back\n"));
    // A failed transfer may still be reading when its caller has given up.
    EXPECT_TRUE(traces.WaitFor(url + " 헤더를 읽고 있습니다.\n"));
  }
}

// The time-out stops a transfer that is still waiting or still reading: the
// caller gets empty text at once, not when the server finally answers, and
// the stopped transfer ends later without touching the gone downloader.
TEST_F(DownloaderTest, TextModeTimeOutStopsTheTransfer) {
  struct Case {
    const char* path;
    std::string lateTrace;  // what the stopped transfer traces when it ends
  };
  const Case cases[] = {
      {"/body/late?size=10&headers_delay=4000", kTooManyUsers},
      {"/body/trickle?size=40000&piece=1000&piece_delay=100", kReadError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TraceCapture traces;
    auto start = std::chrono::steady_clock::now();
    {
      HttpDownloader downloader;
      EXPECT_EQ("", downloader.FetchText(Url(c.path), 500));
    }
    // The server's whole answer takes 4 seconds; the time-out is half a second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
    EXPECT_FALSE(traces.Has("Text handed back\n"));
    EXPECT_TRUE(traces.WaitFor(c.lateTrace));
  }
}

TEST_F(DownloaderTest, TextModeWithoutAddressWaitsOutItsTimeOut) {
  HttpDownloader downloader;
  EXPECT_EQ("", downloader.FetchText("", 200));
  EXPECT_EQ("no address", downloader.m_strOutcome);
}

}  // namespace
