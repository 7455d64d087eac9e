// The updater from start to exit under Wine, against the update server on
// loopback: what the user sees, what gets installed, and whether the client
// is started again.
#include "e2e/e2e_world.h"
#include "e2e/update_dialog_view.h"
#include "update/install/install_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace e2e::dialog;
using e2e::InstallFolder;
using e2e::Process;

const char kDocument[] = "UpdateInfo_279.php";

struct Offer {
  std::string version, optVersion, datVersion;
  std::string downloadUrl, optUrl, datUrl;
  std::string script;  // FOLDER, FILES and REGISTRY sections
  std::string minVersion = "";  // the lowest installed program version covered
};

std::string Document(const Offer& offer) {
  std::string text = "[Main]\r\n";
  if (!offer.version.empty()) text += "VERSION=" + offer.version + "\r\n";
  if (!offer.minVersion.empty()) text += "MIN_VERSION=" + offer.minVersion + "\r\n";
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
    const char* report = nullptr;  // a line of the outcome report
  } cases[] = {
      {"nothing out of date", {"1.2", "7", "0100", e2e::ServerUrl("none/update.zip"), "", "", ""}},
      {"installed newer", {"1.1", "6", "0099", "", e2e::ServerUrl("none/opt.zip"), "", ""}},
      {"no download address: not a valid document", {"9.9", "99", "9999", "", "", "", "[FILES]\r\nDELETE=<TARGETDIR>,Tarvo.exe\r\n"}},
      {"installed below the lowest covered version",
       {"1.4", "8", "0200", e2e::ServerUrl("none/update.zip"), "", "", "[FILES]\r\nDELETE=<TARGETDIR>,Tarvo.exe\r\n",
        "1.3"},
       "result: refused: installed program 1.2 is below 1.3, the lowest version this update covers"},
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
    EXPECT_EQ("7", e2e::Installed("OptVerMain"));
    if (c.report) {
      const std::string report = tarvo_test::ReadFile(install.Join("UpdateOutcome.txt")).value_or("");
      EXPECT_NE(std::string::npos, report.find(c.report)) << report;
    }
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

// One pass at a time: a second background one ends at once, before its probe;
// a foreground one tells the user and ends; and once the first is gone, even
// killed, the next background pass runs.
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
  HWND box = e2e::WaitForDialogOf(
      foreground, [](HWND w) { return IsMessageBoxWith(w, "이미 업데이트가 진행 중입니다. 잠시후에 다시 실행하여 주십시요."); },
      kQuick);
  ASSERT_NE(nullptr, box) << "the foreground pass did not tell the user";
  e2e::ClickButton(box, IDOK);
  EXPECT_EQ(1u, foreground.WaitForExit(kQuick));
  EXPECT_EQ(probes, probe_.Accepted()) << "the foreground pass probed";

  EXPECT_TRUE(first.Running());
  first.Kill();
  probes = probe_.Accepted();
  Process next(install.UpdateExe(), "/background");
  EXPECT_TRUE(e2e::PollUntil([&] { return probe_.Accepted() == probes + 1; }, kQuick)) << "a killed pass still blocks";
  EXPECT_TRUE(next.Running());
  EXPECT_TRUE(install.ClientStarts().empty());
}

// The update dialog, driven as a user would: the texts it shows, what lands
// in the install folder and the registry, and whether the client comes back.

bool IsUpdateDialog(HWND window) { return GetDlgItem(window, kUpdateButton) != nullptr; }

using Files = std::vector<std::pair<std::string, std::string>>;

struct DialogCase {
  const char* name;
  const char* installedVer;
  const char* installedOptVer;
  const char* installedDat;
  Offer offer;
  Files programZip, optionZip, dataZip;  // served as <case>/program.zip, option.zip, data.zip
  std::string message;                   // what the dialog offers
  bool cancel;                           // the user cancels instead of updating
  std::vector<std::string> steps;        // texts after the update button
  Files installed;                       // files in the install folder afterwards (path, bytes)
  std::vector<std::pair<std::string, std::string>> registry;  // install-key values afterwards
  bool pictures = false;  // screenshots of each state
};

std::string DataFileHead(const std::string& version) {
  unsigned char head[5] = {'T', 0, 0, 0, 0};
  for (std::size_t i = 0; i < 4 && i < version.size(); ++i) head[i + 1] = static_cast<unsigned char>(version[i]);
  XorWithKey(head, 5, static_cast<std::uint32_t>(TARVO_DATAFILE_KEY));
  return std::string(reinterpret_cast<char*>(head), 5) + "new data";
}

std::vector<DialogCase> DialogCases() {
  const std::string dat0200 = DataFileHead("0200");
  const std::string programScript =
      "[FOLDER]\r\nCREATE=<TARGETDIR>\\skin\r\n"
      "[FILES]\r\nCOPY=<TARGETDIR>,Tarvo.dll\r\nCOPY=<TARGETDIR>,skin\\logo.txt\r\n"
      "[REGISTRY]\r\nADDVAL=HKCU\\Software\\Tarvo\\Install,Skin,<TARGETDIR>\\skin\r\n";
  const std::string dataScript =
      "[FILES]\r\nCOPY=<TARGETDIR>\\data,servers.lst\r\nCOPY=<TARGETDIR>\\config,tarvo.dat\r\n";
  const std::string dll = e2e::Noise(24 << 20, 2463534242u);
  const Files program = {{"Tarvo.dll", dll}, {"skin/logo.txt", "logo 1.1"}};
  const Files option = {{"servers.lst", "server list 8"}};
  const Files data = {{"tarvo.dat", dat0200}};
  std::vector<DialogCase> cases = {
      {"mode 1: the program", "1.0", "7", "0100",
       {"1.1", "8", "0200", e2e::ServerUrl("mode1/program.zip"), e2e::ServerUrl("mode1/option.zip"), "", programScript},
       program, option, {}, "타르보를 v1.1 로 업데이트 합니다.", false,
       {kDownloading, kUnpacking, kInstalling, kFinished},
       {{"Tarvo.dll", dll}, {"skin\\logo.txt", "logo 1.1"}},
       {{"VerMain", "1.1"}, {"OptVerMain", "7"}, {"Skin", "<install>\\skin"}}},
      {"mode 2: option data", "1.1", "7", "0100",
       {"1.1", "8", "0100", "", e2e::ServerUrl("mode2/option.zip"), "", dataScript}, {}, option, {},
       "서버 목록 및 불량 파일 목록을 갱신합니다.", false, {kDownloading, kUnpacking, kInstalling, kFinished},
       {{"data\\servers.lst", "server list 8"}}, {{"VerMain", "1.1"}, {"OptVerMain", "8"}}},
      {"mode 3: the data file", "1.1", "8", "0100",
       {"1.1", "8", "0200", "", "", e2e::ServerUrl("mode3/data.zip"), dataScript}, {}, {}, data,
       "\r\nTarvo.dat 파일을 업데이트 합니다.", false, {kDownloading, kUnpacking, kInstalling, kFinished},
       {{"config\\tarvo.dat", dat0200}}, {{"VerMain", "1.1"}, {"OptVerMain", "8"}}},
      {"mode 5: option data and data file", "1.1", "7", "0100",
       {"1.1", "8", "0200", "", e2e::ServerUrl("mode5/option.zip"), e2e::ServerUrl("mode5/data.zip"), dataScript},
       {}, option, data, "서버 목록 및 불량 파일 목록을 갱신합니다.\r\nTarvo.dat 파일을 업데이트 합니다.", false,
       {kDownloading, kUnpacking, kInstalling, kUnpacking, kInstalling, kFinished},
       {{"data\\servers.lst", "server list 8"}, {"config\\tarvo.dat", dat0200}},
       {{"VerMain", "1.1"}, {"OptVerMain", "8"}}},
      {"a download that fails (404)", "1.0", "7", "0100",
       {"1.1", "", "", e2e::ServerUrl("missing/program.zip"), "", "", programScript}, {}, {}, {},
       "타르보를 v1.1 로 업데이트 합니다.", false, {kDownloading, kUnpacking, kNotFinished}, {},
       {{"VerMain", "1.0"}, {"Skin", "<missing>"}}},
      {"cancelled", "1.0", "7", "0100",
       {"1.1", "", "", e2e::ServerUrl("cancel/program.zip"), "", "", programScript}, program, {}, {},
       "타르보를 v1.1 로 업데이트 합니다.", true, {}, {}, {{"VerMain", "1.0"}, {"Skin", "<missing>"}}},
  };
  cases[0].pictures = true;
  return cases;
}

std::string CaseFolder(const std::string& url) {
  std::string rest = url.substr(url.find('/', 7) + 1);
  return rest.substr(0, rest.find('/'));
}

// A picture of each state that the dialog is seen in: the job (and its
// transfer) are held at once, the dialog's own thread once it has drawn the
// text, so that the state stays on the screen while the picture is taken.
void TakePictures(const Process& update, HWND dialog) {
  const DWORD uiThread = GetWindowThreadProcessId(dialog, nullptr);
  std::string last = e2e::TextOf(dialog, kMessage);  // still the offer
  int picture = 2;
  while (update.Running() && IsWindow(dialog) && picture < 10) {
    std::string text = e2e::TextOf(dialog, kMessage);
    if (text.empty() || text == last) continue;
    last = text;
    e2e::Freeze job(update.Id(), uiThread);
    Sleep(300);
    e2e::Freeze all(update.Id(), 0);
    const char* state = text == kDownloading ? "downloading"
                        : text == kUnpacking ? "unpacking"
                        : text == kInstalling ? "installing"
                        : text == kFinished   ? "finished"
                                              : "other";
    e2e::Screenshot("update-" + std::to_string(picture++) + "-" + state);
  }
}

TEST_F(UpdateRun, TheDialogUpdatesWhatIsOutOfDate) {
  for (const DialogCase& c : DialogCases()) {
    SCOPED_TRACE(c.name);
    InstallFolder install(E2E_UPDATE_EXE);
    e2e::SetInstalled("VerMain", c.installedVer);
    e2e::SetInstalled("OptVerMain", c.installedOptVer);
    install.WriteDataFile(c.installedDat);
    const std::pair<const std::string*, const Files*> archives[] = {
        {&c.offer.downloadUrl, &c.programZip}, {&c.offer.optUrl, &c.optionZip}, {&c.offer.datUrl, &c.dataZip}};
    for (const auto& archive : archives) {
      if (archive.first->empty() || archive.second->empty()) continue;
      const std::string& url = *archive.first;
      std::string zip = e2e::MakeZip(*archive.second);
      ASSERT_FALSE(zip.empty());
      e2e::PutOnServer(CaseFolder(url) + "\\" + url.substr(url.rfind('/') + 1), zip);
    }
    e2e::PutOnServer(kDocument, Document(c.offer));
    const bool pictures = c.pictures;

    e2e::TextRecorder recorder;  // before the start: the updater takes its log's name along
    Process update(install.UpdateExe(), "");
    ASSERT_TRUE(update.Started());
    HWND dialog = e2e::WaitForDialogOf(update, IsUpdateDialog, kQuick);
    ASSERT_NE(nullptr, dialog) << "no dialog";
    EXPECT_EQ(c.message, e2e::TextOf(dialog, kMessage));
    EXPECT_TRUE(e2e::IsEnabled(dialog, kUpdateButton));
    EXPECT_EQ(0, e2e::ProgressPos(dialog, 1005));
    ASSERT_TRUE(recorder.Attach(dialog));
    if (pictures) {
      EXPECT_TRUE(e2e::Screenshot("update-1-offered"));
    }

    ASSERT_TRUE(e2e::ClickButton(dialog, c.cancel ? IDCANCEL : kUpdateButton));
    if (pictures) TakePictures(update, dialog);
    EXPECT_EQ(0u, update.WaitForExit(kQuick));
    EXPECT_EQ(c.steps, FirstLines(recorder.Texts()));

    if (c.cancel) {
      Sleep(1000);  // a client that was started would have written by now
      EXPECT_TRUE(install.ClientStarts().empty());
    } else {
      EXPECT_TRUE(install.WaitForClient(kQuick));
      EXPECT_EQ(std::vector<std::string>{"started tarvo"}, install.ClientStarts());
    }
    for (const auto& file : c.installed) {
      auto bytes = tarvo_test::ReadFile(install.Join(file.first));
      EXPECT_TRUE(bytes && *bytes == file.second) << file.first << (bytes ? " differs" : " is missing");
    }
    for (const auto& value : c.registry) {
      std::string expected = value.second;
      if (expected.rfind("<install>", 0) == 0) expected = install.Path() + expected.substr(9);
      EXPECT_EQ(expected, e2e::Installed(value.first)) << value.first;
    }
    if (!c.cancel) {
      EXPECT_FALSE(tarvo_test::Exists(install.Join("Update"))) << "the update folder is still there";
    }
  }
}

}  // namespace
