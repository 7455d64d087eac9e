// The updater from start to exit under Wine, against the update server on
// loopback: what the user sees, what gets installed, and whether the client
// is started again.
#include "e2e/e2e_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using e2e::InstallFolder;
using e2e::Process;

const char kDocument[] = "UpdateInfo_279.php";
const int kQuick = 60;  // seconds: generous bounds for things that take a moment

struct Offer {
  std::string version, optVersion, datVersion;
  std::string downloadUrl, optUrl, datUrl;
  std::string script;  // FOLDER, FILES and REGISTRY sections
};

std::string Document(const Offer& offer) {
  std::string text = "[Main]\r\n";
  if (!offer.version.empty()) text += "VERSION=" + offer.version + "\r\n";
  if (!offer.optVersion.empty()) text += "OPT_VERSION=" + offer.optVersion + "\r\n";
  if (!offer.datVersion.empty()) text += "DAT_VERSION=" + offer.datVersion + "\r\n";
  if (!offer.downloadUrl.empty()) text += "DOWNLOADURL=" + offer.downloadUrl + "\r\n";
  if (!offer.optUrl.empty()) text += "DOWN_OPT_URL=" + offer.optUrl + "; the option archive\r\n";
  if (!offer.datUrl.empty()) text += "DOWN_DAT_URL=" + offer.datUrl + "\r\n";
  text += "[END]\r\n" + offer.script;
  return text;
}

bool IsMessageBoxWith(HWND window, const std::string& text) {
  return e2e::StaticTexts(window).find(text) != std::string::npos && GetDlgItem(window, IDOK) != nullptr;
}

class UpdateRun : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(probe_.Start()) << "no listener on " E2E_PROBE_HOST ":80"; }
  e2e::ProbeListener probe_;
};

// Passes that end without a dialog: the client is started again each time.
TEST_F(UpdateRun, WithoutAnythingToOfferTheClientIsStartedAgain) {
  struct Case {
    const char* name;
    Offer offer;
  } cases[] = {
      {"nothing out of date", {"1.2", "7", "0100", e2e::ServerUrl("none/update.zip"), "", "", ""}},
      {"installed newer", {"1.1", "6", "0099", "", e2e::ServerUrl("none/opt.zip"), "", ""}},
      {"no download address: not a valid document", {"9.9", "99", "9999", "", "", "", "[FILES]\r\nDELETE=<TARGETDIR>,Tarvo.exe\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallFolder install(E2E_UPDATE_EXE);
    e2e::SetInstalled("VerMain", "1.2");
    e2e::SetInstalled("OptVerMain", "7");
    install.WriteDataFile("0100");
    e2e::PutOnServer(kDocument, Document(c.offer));
    std::size_t before = e2e::ServerRequests().size();

    Process update(install.UpdateExe(), "");
    ASSERT_TRUE(update.Started());
    EXPECT_EQ(0u, update.WaitForExit(kQuick));
    EXPECT_TRUE(install.WaitForClient(kQuick));
    EXPECT_EQ(std::vector<std::string>{"started tarvo"}, install.ClientStarts());
    EXPECT_TRUE(tarvo_test::Exists(install.Join("Tarvo.exe")));
    EXPECT_EQ("1.2", e2e::Installed("VerMain"));
    auto requests = e2e::ServerRequests();
    ASSERT_EQ(before + 1, requests.size());
    EXPECT_EQ(0u, requests.back().rfind("GET /UpdateInfo_279.php?WinOS=", 0)) << requests.back();
  }
}

// Without a connection, or without the server, the user is told, and the pass
// ends with exit code 1 without the client.
TEST_F(UpdateRun, AForegroundPassTellsWhyItCannotGoOn) {
  struct Case {
    const char* name;
    const char* exe;
    bool probeAnswers;
    std::string text;
  } cases[] = {
      {"no connection", E2E_UPDATE_EXE, false, "인터넷 연결에 실패"},
      // The only case that waits out the request's 10-second time-out.
      {"no server", E2E_UNREACHABLE_EXE, true, "타르바 서버에 접속할 수 없습니다. 잠시후에 다시 실행하여 주십시요."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.probeAnswers) probe_.Stop();
    InstallFolder install(c.exe);
    e2e::PutOnServer(kDocument, Document({"9.9", "", "", e2e::ServerUrl("none/update.zip"), "", "", ""}));

    Process update(install.UpdateExe(), "");
    ASSERT_TRUE(update.Started());
    HWND box = e2e::WaitForDialogOf(update, [&](HWND w) { return IsMessageBoxWith(w, c.text); }, kQuick);
    ASSERT_NE(nullptr, box) << "no message box";
    EXPECT_EQ("Update", e2e::TextOf(box));
    e2e::Screenshot(std::string("message-") + (c.probeAnswers ? "no-server" : "no-connection"));
    EXPECT_TRUE(update.Running()) << "the box waits for the user";
    e2e::ClickButton(box, IDOK);
    EXPECT_EQ(1u, update.WaitForExit(kQuick));
    EXPECT_TRUE(install.ClientStarts().empty());
    if (!c.probeAnswers) {
      ASSERT_TRUE(probe_.Start());
    }
  }
}

// One background pass at a time: a second one ends at once, before its probe;
// a foreground pass runs beside it; and once the first is gone, even killed,
// the next background pass runs.
TEST_F(UpdateRun, OneBackgroundPassAtATime) {
  // This build's server is unreachable, so the first pass keeps retrying the
  // request for minutes once its probe has come through.
  InstallFolder install(E2E_UNREACHABLE_EXE);
  Process first(install.UpdateExe(), "/background");
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(e2e::PollUntil([&] { return probe_.Accepted() == 1; }, kQuick)) << "the first pass never probed";

  int probes = probe_.Accepted();
  Process second(install.UpdateExe(), "--quiet /background");
  EXPECT_EQ(1u, second.WaitForExit(kQuick));
  EXPECT_EQ(probes, probe_.Accepted()) << "the second pass probed";

  // Not the switch: capitals do not count, so this pass is a foreground one.
  Process foreground(install.UpdateExe(), "/BACKGROUND");
  EXPECT_TRUE(e2e::PollUntil([&] { return probe_.Accepted() == probes + 1; }, kQuick)) << "the foreground pass did not run";
  foreground.Kill();

  EXPECT_TRUE(first.Running());
  first.Kill();
  probes = probe_.Accepted();
  Process next(install.UpdateExe(), "/background");
  EXPECT_TRUE(e2e::PollUntil([&] { return probe_.Accepted() == probes + 1; }, kQuick)) << "a killed pass still blocks";
  EXPECT_TRUE(next.Running());
  EXPECT_TRUE(install.ClientStarts().empty());
}

}  // namespace
