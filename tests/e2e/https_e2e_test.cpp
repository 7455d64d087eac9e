// Update.exe over HTTPS under Wine: copies whose address is https://localhost
// on the port of one test server each (tests/tools/tls_servers.cmake), the
// private CA in the prefix's root store. With a good certificate the pass
// reads its document; with a self-signed one, one for another name and one of
// an untrusted root it tells the user that the server cannot be reached, and
// its outcome report names the certificate's fault.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_world.h"
#include "e2e/update_dialog_view.h"
#include "support/trusted_root.h"

namespace {

using namespace e2e::dialog;
using e2e::InstallFolder;
using e2e::Process;

const char kNoServer[] = "타르바 서버에 접속할 수 없습니다. 잠시후에 다시 실행하여 주십시요.";

std::string TlsFile(const std::string& relative) { return e2e::WinePath(E2E_TLS_DIR) + "\\" + relative; }

TEST(HttpsRun, TheCertificateDecidesAndTheReportSaysWhy) {
  tarvo_test::TrustedRoot root(TlsFile("certs\\ca.der"));
  ASSERT_TRUE(root.Added());
  const struct {
    const char* server;
    const char* exe;
    const char* reported;  // null: the document comes
  } cases[] = {
      {"good", E2E_HTTPS_GOOD_EXE, nullptr},
      {"selfsigned", E2E_HTTPS_SELFSIGNED_EXE, "TLS: the certificate's issuer is not trusted (WinINet 12045)"},
      {"wrongname", E2E_HTTPS_WRONGNAME_EXE, "TLS: the certificate is for another host name (WinINet 12038)"},
      {"untrusted", E2E_HTTPS_UNTRUSTED_EXE, "TLS: the certificate's issuer is not trusted (WinINet 12045)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    InstallFolder install(c.exe);
    e2e::SetInstalled("VerMain", "1.2");
    tarvo_test::WriteFile(TlsFile(std::string(c.server) + "\\root\\UpdateInfo_279.php"),
                          "[Main]\r\nVERSION=1.2\r\nDOWNLOADURL=https://localhost/none.zip\r\n[END]\r\n");
    Process update(install.UpdateExe(), "");
    ASSERT_TRUE(update.Started());
    if (c.reported) {
      // After the request's time-out: a refused certificate ends no sooner.
      HWND box = e2e::WaitForDialogOf(
          update, [](HWND w) { return e2e::StaticTexts(w).find(kNoServer) != std::string::npos; }, kQuick);
      ASSERT_NE(nullptr, box) << "no message box";
      e2e::ClickButton(box, IDOK);
      EXPECT_EQ(1u, update.WaitForExit(kQuick));
    } else {
      EXPECT_EQ(0u, update.WaitForExit(kQuick));
      EXPECT_TRUE(install.WaitForClient(kQuick));
    }
    const std::string report = tarvo_test::ReadFile(install.Join("UpdateOutcome.txt")).value_or("");
    EXPECT_NE(std::string::npos, report.find("\r\nprobe: localhost:")) << report;
    if (c.reported) {
      EXPECT_NE(std::string::npos, report.find(std::string("\r\ndocument request: no document: no document within "
                                                           "10000 ms: ") + c.reported + "\r\n"))
          << report;
      EXPECT_NE(std::string::npos, report.find("\r\nresult: ended early, exit code 1\r\n")) << report;
    } else {
      EXPECT_NE(std::string::npos, report.find("\r\ndocument request: HTTP 200, ")) << report;
      EXPECT_NE(std::string::npos, report.find("\r\nresult: nothing to install\r\n")) << report;
    }
  }
}

}  // namespace
