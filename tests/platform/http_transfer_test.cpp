// The HTTP client of the platform layer, against the test server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/http.h"
#include "support/test_server.h"

namespace {

using tarvo_test::TestServer;

struct SplitCase {
  const char* address;
  bool ok;
  const char* scheme;
  const char* host;
  unsigned port;
  const char* object;
};

TEST(SplitHttpAddress, SplitsAndCanonicalisesTheAddress) {
  const SplitCase cases[] = {
      {"http://127.0.0.1:8080/a/b?x=1&y=2", true, "http", "127.0.0.1", 8080, "/a/b?x=1&y=2"},
      {"http://update.example/UpdateInfo_279.php?WinOS=5.1", true, "http", "update.example", 80,
       "/UpdateInfo_279.php?WinOS=5.1"},
      {"HTTPS://secure.example/x", true, "https", "secure.example", 443, "/x"},
      {"http://bare.example", true, "http", "bare.example", 80, "/"},
      // Unsafe characters of the path are encoded; the query stays as it is.
      {"http://h.example/a b/c?q=a b", true, "http", "h.example", 80, "/a%20b/c?q=a b"},
      {"http://h.example/a/../b/./c", true, "http", "h.example", 80, "/b/c"},
      {"http://h.example/x\\y", true, "http", "h.example", 80, "/x/y"},
      {"http://h.example/page?q=1#part", true, "http", "h.example", 80, "/page?q=1"},
      {"ftp://files.example/y", true, "ftp", "files.example", 21, "/y"},
      // A ':' that is no port's is refused, wherever it stands in the host.
      {"http://a:b:80/", false, "", "", 0, ""},
      {"http://a:b/", false, "", "", 0, ""},
      {"http://a:0/", false, "", "", 0, ""},
      {"http://a:65536/", false, "", "", 0, ""},
      {"http://user:pw@a:b:80/", false, "", "", 0, ""},
      {"http://[::1/x", false, "", "", 0, ""},
      {"http://a]:80/", false, "", "", 0, ""},
      {"http://[[::1]/x", false, "", "", 0, ""},
      {"localhost", false, "", "", 0, ""},
      {"127.0.0.1:80/a.txt", false, "", "", 0, ""},
      {"", false, "", "", 0, ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.address);
    platform::HttpAddress parts;
    ASSERT_EQ(c.ok, platform::SplitHttpAddress(c.address, parts));
    if (!c.ok) continue;
    EXPECT_EQ(c.scheme, parts.scheme);
    EXPECT_EQ(c.host, parts.host);
    EXPECT_EQ(c.port, parts.port);
    EXPECT_EQ(c.object, parts.object);
  }
}

class HttpTransferTest : public testing::Test {
 protected:
  void SetUp() override {
    if (TestServer::Get().Port() == 0) GTEST_SKIP() << "no test server (run through ctest)";
  }
};

// The request line keeps the query, and a 4096-byte reader gets the whole body
// in pieces no larger than asked for.
TEST_F(HttpTransferTest, ReadsTheBodyInPieces) {
  platform::HttpAddress address;
  ASSERT_TRUE(platform::SplitHttpAddress(TestServer::Get().Url("/body/pieces?size=20000&framing=chunked"), address));
  platform::HttpTransfer http;
  ASSERT_TRUE(http.OpenSession("agent"));
  ASSERT_TRUE(http.Connect(address));
  ASSERT_TRUE(http.OpenRequest(address, false));
  ASSERT_TRUE(http.Send());
  std::string status;
  ASSERT_TRUE(http.QueryStatusText(status, 32));
  EXPECT_EQ("200", status);
  std::string length;
  EXPECT_FALSE(http.QueryContentLengthText(length, 32));
  std::string body;
  char buffer[4096];
  std::int64_t count;
  while ((count = http.Read(buffer, sizeof buffer)) > 0) {
    ASSERT_LE(count, 4096);
    body.append(buffer, static_cast<std::size_t>(count));
  }
  EXPECT_EQ(0, count);
  ASSERT_EQ(20000u, body.size());
  for (std::size_t i = 0; i < body.size(); ++i) ASSERT_EQ(static_cast<char>(i % 251), body[i]) << i;
}

// Collects what ReadInto hands on; refuses the piece after `accept` pieces.
class Collector : public platform::HttpPieceSink {
 public:
  explicit Collector(int accept) : accept_(accept) {}
  bool Take(const char* data, std::size_t size) override {
    if (pieces_ == accept_) return false;
    ++pieces_;
    largest_ = std::max(largest_, size);
    body_.append(data, size);
    return true;
  }
  std::string body_;
  std::size_t largest_ = 0;
  int pieces_ = 0;

 private:
  int accept_;
};

// ReadInto hands the whole body on, each piece no larger than kHttpPiece,
// whatever its framing; a refused piece ends the transfer.
TEST_F(HttpTransferTest, ReadIntoHandsThePiecesOn) {
  struct Case {
    const char* query;
    int accept;  // pieces the sink takes; -1: all
  };
  const Case cases[] = {
      {"/body/into?size=3000000", -1},
      {"/body/into?size=3000000&framing=chunked", -1},
      {"/body/into?size=3000000&framing=none", -1},
      {"/body/into?size=1", -1},
      {"/body/into?size=3000000", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    platform::HttpAddress address;
    ASSERT_TRUE(platform::SplitHttpAddress(TestServer::Get().Url(c.query), address));
    platform::HttpTransfer http;
    ASSERT_TRUE(http.OpenSession("agent"));
    ASSERT_TRUE(http.Connect(address));
    ASSERT_TRUE(http.OpenRequest(address, false));
    ASSERT_TRUE(http.Send());
    Collector sink(c.accept);
    std::int64_t count;
    std::size_t total = 0;
    while ((count = http.ReadInto(sink)) > 0) total += static_cast<std::size_t>(count);
    EXPECT_LE(sink.largest_, platform::kHttpPiece);
    std::size_t size = std::strtoul(std::strstr(c.query, "size=") + 5, nullptr, 10);
    if (c.accept < 0) {
      EXPECT_EQ(total, sink.body_.size());
      EXPECT_EQ(0, count);
      ASSERT_EQ(size, sink.body_.size());
    } else {
      // libcurl may hand on the refused piece in the same turn as the taken
      // one, so the read that refuses can be the first: only the end counts.
      EXPECT_EQ(-1, count);
      EXPECT_EQ(c.accept, sink.pieces_);
      EXPECT_EQ(-1, http.ReadInto(sink)) << "a refused transfer stays ended";
      EXPECT_LT(sink.body_.size(), size);
    }
    for (std::size_t i = 0; i < sink.body_.size(); ++i) ASSERT_EQ(static_cast<char>(i % 251), sink.body_[i]) << i;
  }
}

TEST_F(HttpTransferTest, HeaderTextsThatDoNotFitTheBufferCannotBeHad) {
  platform::HttpAddress address;
  ASSERT_TRUE(platform::SplitHttpAddress(TestServer::Get().Url("/body/fit?size=5&cl=5%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20x"), address));
  platform::HttpTransfer http;
  ASSERT_TRUE(http.OpenSession("agent"));
  ASSERT_TRUE(http.Connect(address));
  ASSERT_TRUE(http.OpenRequest(address, false));
  ASSERT_TRUE(http.Send());
  std::string text;
  EXPECT_FALSE(http.QueryContentLengthText(text, 32));
  EXPECT_TRUE(http.QueryContentLengthText(text, 64));
  EXPECT_EQ("5" + std::string(30, ' ') + "x", text);
}

// Abort from another thread while the transfer's thread waits for headers
// that come late: the waiting call fails, and so does every later call.
TEST_F(HttpTransferTest, AbortMakesTheWaitingCallFail) {
  platform::HttpAddress address;
  ASSERT_TRUE(platform::SplitHttpAddress(TestServer::Get().Url("/body/abort?size=10&headers_delay=2000"), address));
  platform::HttpTransfer http;
  ASSERT_TRUE(http.OpenSession("agent"));
  ASSERT_TRUE(http.Connect(address));
  ASSERT_TRUE(http.OpenRequest(address, false));
  std::thread stopper([&http] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    http.Abort();
  });
  EXPECT_FALSE(http.Send());
  stopper.join();
  char buffer[16];
  EXPECT_EQ(-1, http.Read(buffer, sizeof buffer));
  EXPECT_FALSE(http.Send());
  EXPECT_FALSE(http.OpenSession("again"));
}

}  // namespace
