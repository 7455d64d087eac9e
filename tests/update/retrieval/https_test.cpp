// Downloads over HTTPS from the test servers of tls_servers.cmake, through the
// platform's own TLS: libcurl with the private CA as its CA file natively,
// WinINet under Wine with the CA in the prefix's root store. A good
// certificate is taken; a self-signed one, one for another name and one from
// a root nobody trusts are refused, each with its own reason, and tried once.
#include <gtest/gtest.h>

#include <string>

#include "downloader_fixture.h"
#include "platform/http.h"
#include "support/trace_capture.h"
#include "update/retrieval/http_downloader.h"

#ifdef _WIN32
#include "support/trusted_root.h"
#else
#include "support/scoped_env.h"
#endif

namespace {

using tarvo_test::DownloaderTest;
using tarvo_test::Pattern;
using tarvo_test::ReadFile;
using tarvo_test::TraceCapture;
using platform::HttpFailure;

const std::string kTooManyUsers = "사용자가 너무 많습니다. 조금 더 기다려 주십시오.\n";

std::string TlsFile(const std::string& relative) { return std::string(TARVO_TLS_DIR) + "\\" + relative; }

unsigned PortOf(const std::string& server) {
  std::string text = ReadFile(TlsFile(server + "\\port")).value_or("0");
  return static_cast<unsigned>(std::stoul(text));
}

#ifdef _WIN32
class TrustedRoot : public tarvo_test::TrustedRoot {
 public:
  TrustedRoot() : tarvo_test::TrustedRoot(TlsFile("certs\\ca.der")) {}
};
constexpr bool kWinInet = true;
#else
// libcurl takes the private CA from its CA file.
class TrustedRoot {
 public:
  bool Added() const { return true; }

 private:
  std::string file_ = tarvo_test::ToNative(TlsFile("certs\\ca.pem")).string();
  tarvo_test::ScopedEnv env_{"TARVO_CA_FILE", file_.c_str()};
};
constexpr bool kWinInet = false;
#endif

class HttpsTest : public DownloaderTest {
 protected:
  // The HTTPS servers, not the plain one: nothing to skip for.
  void SetUp() override {}
  TrustedRoot root_;
};

TEST_F(HttpsTest, OnlyAGoodCertificateIsTaken) {
  ASSERT_TRUE(root_.Added()) << "the private CA could not be placed in the root store";
  const struct {
    const char* server;
    HttpFailure failure;  // kNone: the download works
    HttpFailure winInetFailure;
  } cases[] = {
      {"good", HttpFailure::kNone, HttpFailure::kNone},
      // WinINet tells an unknown root (12045) from a wrong name (12038), but
      // not a self-signed certificate from one of an untrusted CA.
      {"selfsigned", HttpFailure::kTlsSelfSigned, HttpFailure::kTlsUntrusted},
      {"wrongname", HttpFailure::kTlsWrongName, HttpFailure::kTlsWrongName},
      {"untrusted", HttpFailure::kTlsUntrusted, HttpFailure::kTlsUntrusted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    const unsigned port = PortOf(c.server);
    ASSERT_NE(0u, port);
    TraceCapture traces;
    HttpDownloader downloader;
    downloader.SetFolder(Folder());
    const std::string name = std::string(c.server) + ".zip";
    Transfer(downloader, "https://localhost:" + std::to_string(port) + "/body/tls/size=70000/" + name);
    const HttpFailure expected = kWinInet ? c.winInetFailure : c.failure;
    if (expected == HttpFailure::kNone) {
      EXPECT_EQ(Folder() + name, result_.path);
      EXPECT_TRUE(ReadFile(Folder() + name).value_or("") == Pattern(70000));
      EXPECT_EQ("complete", result_.outcome);
      continue;
    }
    EXPECT_EQ("", result_.path);
    EXPECT_EQ(0u, result_.outcome.find(platform::HttpFailureText(expected))) << result_.outcome;
    EXPECT_EQ(0, traces.Count(kTooManyUsers)) << "a refused certificate was sent again";
    EXPECT_TRUE(traces.Has("Download failed: " + result_.outcome + "\n") ||
                !traces.Has("Download done\n"));
  }
}

// The document's request reads the same way: its text over HTTPS, or the
// certificate's refusal as the reason (after the foreground's time-out: a
// failed request signals nothing).
TEST_F(HttpsTest, TheDocumentComesOverHttps) {
  ASSERT_TRUE(root_.Added());
  HttpDownloader good;
  EXPECT_EQ("tarvo test server\n", good.FetchText("https://localhost:" + std::to_string(PortOf("good")) + "/", 20000));
  HttpDownloader wrong;
  EXPECT_EQ("", wrong.FetchText("https://localhost:" + std::to_string(PortOf("wrongname")) + "/", 10000));
  EXPECT_NE(std::string::npos, wrong.m_strOutcome.find(platform::HttpFailureText(HttpFailure::kTlsWrongName)))
      << wrong.m_strOutcome;
}

}  // namespace
