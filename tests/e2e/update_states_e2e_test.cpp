// States of a user's machine that once made every pass fail the same way,
// each met by the real Update.exe under Wine three starts in a row: each
// start ends installed (and later ones find nothing to install), or with the
// same reason in the outcome report, and no start keeps a new copy aside.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "platform/fs.h"
#include "e2e/update_dialog_view.h"

namespace {

using namespace e2e::dialog;

const char kDocument[] = "UpdateInfo_279.php";

struct MachineState {
  const char* name;
  std::function<std::string(e2e::InstallFolder&, const std::string& tag)> prepare;  // the document
  bool installs;             // false: every start fails for the same reason
  std::string reason;        // a line of the outcome report that every start after the prepare holds
  std::function<void(const e2e::InstallFolder&)> check;  // the end state
};

std::string ProgramOffer(const std::string& url, const std::string& script) {
  return "[Main]\r\nVERSION=2.0\r\nDOWNLOADURL=" + url + "\r\n[END]\r\n" + script;
}

// The outcome report's lines.
std::vector<std::string> Report(const e2e::InstallFolder& install) {
  std::vector<std::string> lines;
  const std::string text = tarvo_test::ReadFile(install.Join("UpdateOutcome.txt")).value_or("");
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

bool Holds(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

int KeptFolders(const e2e::InstallFolder& install) {
  int count = 0;
  while (tarvo_test::Exists(install.Join("UpdateBackup-kept-" + std::to_string(count + 1)))) ++count;
  return count;
}

// One start: the offer is taken, a message box is closed; the exit code.
DWORD OneStart(const e2e::InstallFolder& install) {
  e2e::Process update(install.UpdateExe(), "");
  if (!update.Started()) return STILL_ACTIVE;
  HWND window = e2e::WaitForDialogOf(update, [](HWND w) { return GetDlgItem(w, IDOK) || e2e::IsUpdateDialog(w); },
                                     kQuick);
  if (window && e2e::IsUpdateDialog(window)) {
    e2e::ClickButton(window, kUpdateButton);
  } else if (window) {
    e2e::ClickButton(window, IDOK);
  }
  return update.WaitForExit(kQuick);
}

std::vector<MachineState> States() {
  return {
      {"a folder the release drops holds the user's file",
       [](e2e::InstallFolder& install, const std::string& tag) {
         tarvo_test::WriteFile(install.Join("screenshots\\mine.png"), "the user's");
         e2e::PutOnServer(tag + "\\pack.zip", e2e::MakeZip({{"a.txt", "2.0"}}));
         return ProgramOffer(e2e::ServerUrl(tag + "/pack.zip"),
                             "[FOLDER]\r\nDELETE=<TARGETDIR>\\screenshots\r\n[FILES]\r\nCOPY=<TARGETDIR>,a.txt\r\n");
       },
       true, "folder kept: ",
       [](const e2e::InstallFolder& install) {
         EXPECT_EQ("the user's", tarvo_test::ReadFile(install.Join("screenshots\\mine.png")).value_or(""));
       }},
      {"a folder the release drops is gone already",
       [](e2e::InstallFolder&, const std::string& tag) {
         e2e::PutOnServer(tag + "\\pack.zip", e2e::MakeZip({{"a.txt", "2.0"}}));
         return ProgramOffer(e2e::ServerUrl(tag + "/pack.zip"),
                             "[FOLDER]\r\nDELETE=<TARGETDIR>\\screenshots\r\n[FILES]\r\nCOPY=<TARGETDIR>,a.txt\r\n");
       },
       true, "", [](const e2e::InstallFolder&) {}},
      {"an installed path of 259 bytes",
       [](e2e::InstallFolder& install, const std::string& tag) {
         const std::string folder(259 - install.Path().size() - 3, 'p');
         e2e::PutOnServer(tag + "\\pack.zip", e2e::MakeZip({{"a.txt", "2.0"}, {folder + "/b", "long"}}));
         return ProgramOffer(e2e::ServerUrl(tag + "/pack.zip"),
                             "[FILES]\r\nCOPY=<TARGETDIR>,a.txt\r\nCOPY=<TARGETDIR>," + folder + "\\b\r\n");
       },
       true, "",
       [](const e2e::InstallFolder& install) {
         const std::string folder(259 - install.Path().size() - 3, 'p');
         platform::File file = platform::File::OpenRead(install.Join(folder + "\\b"), platform::File::Share::All);
         EXPECT_EQ(4, file.Size());
       }},
      {"mode 5 names one archive twice",
       [](e2e::InstallFolder& install, const std::string& tag) {
         e2e::SetInstalled("OptVerMain", "6");
         install.WriteDataFile("0100");
         // The data file's version is the file's own: the archive brings the new one.
         e2e::PutOnServer(tag + "\\both.zip",
                          e2e::MakeZip({{"a.txt", "2.0"}, {"tarvo.dat", e2e::DataFile("0200", "data 2.0")}}));
         const std::string url = e2e::ServerUrl(tag + "/both.zip");
         return "[Main]\r\nVERSION=1.0\r\nOPT_VERSION=7\r\nDAT_VERSION=0200\r\nDOWN_OPT_URL=" + url +
                "\r\nDOWN_DAT_URL=" + url +
                "\r\n[END]\r\n[FILES]\r\nCOPY=<TARGETDIR>,a.txt\r\nCOPY=<TARGETDIR>\\config,tarvo.dat\r\n";
       },
       true, "", [](const e2e::InstallFolder&) {}},
      {"a folder named Update.lock",
       [](e2e::InstallFolder& install, const std::string& tag) {
         CreateDirectoryA(install.Join("Update.lock").c_str(), nullptr);
         e2e::PutOnServer(tag + "\\pack.zip", e2e::MakeZip({{"a.txt", "2.0"}}));
         return ProgramOffer(e2e::ServerUrl(tag + "/pack.zip"), "[FILES]\r\nCOPY=<TARGETDIR>,a.txt\r\n");
       },
       false, "is not the updater's lock file",
       [](const e2e::InstallFolder& install) { EXPECT_TRUE(tarvo_test::IsFolder(install.Join("Update.lock"))); }},
      {"a user's file named Update.lock",
       [](e2e::InstallFolder& install, const std::string& tag) {
         tarvo_test::WriteFile(install.Join("Update.lock"), "mine");
         e2e::PutOnServer(tag + "\\pack.zip", e2e::MakeZip({{"a.txt", "2.0"}}));
         return ProgramOffer(e2e::ServerUrl(tag + "/pack.zip"), "[FILES]\r\nCOPY=<TARGETDIR>,a.txt\r\n");
       },
       false, "is not the updater's lock file",
       [](const e2e::InstallFolder& install) {
         EXPECT_EQ("mine", tarvo_test::ReadFile(install.Join("Update.lock")).value_or("(gone)"));
       }},
      {"a server that answers 206 to a whole request",
       [](e2e::InstallFolder&, const std::string& tag) {
         return ProgramOffer(e2e::ServerUrl("body/" + tag + "/size=5,status=206,content_range=bytes%20100-104%2F105/"
                                            "pack.zip"),
                             "[FILES]\r\nCOPY=<TARGETDIR>,a.txt\r\n");
       },
       false, "HTTP 206 to a request for the whole file", [](const e2e::InstallFolder&) {}},
  };
}

TEST(MachineStates, ThreeStartsEachEndInstalledOrForTheSameNamedReason) {
  e2e::ProbeListener probe;
  ASSERT_TRUE(probe.Start()) << "no listener on " E2E_PROBE_HOST ":80";
  for (const MachineState& state : States()) {
    SCOPED_TRACE(state.name);
    e2e::InstallFolder install(E2E_UPDATE_EXE);
    e2e::SetInstalled("VerMain", "1.0");
    install.WriteDataFile("0100");
    e2e::PutOnServer(kDocument, state.prepare(install, tarvo_test::UniqueName("state")));
    for (int start = 1; start <= 3; ++start) {
      SCOPED_TRACE(testing::Message() << "start " << start);
      EXPECT_NE(STILL_ACTIVE, OneStart(install));
      const std::vector<std::string> report = Report(install);
      std::string all;
      for (const std::string& line : report) all += line + "\n";
      if (state.installs) {
        const char* result = start == 1 ? "result: installed" : "result: nothing to install";
        EXPECT_TRUE(Holds(report, result)) << all;
        if (start == 1 && !state.reason.empty()) {
          EXPECT_TRUE(Holds(report, state.reason)) << all;
        }
        EXPECT_EQ("2.0", tarvo_test::ReadFile(install.Join("a.txt")).value_or("")) << all;
      } else {
        EXPECT_TRUE(Holds(report, state.reason)) << all;
        EXPECT_FALSE(Holds(report, "result: installed")) << all;
        EXPECT_FALSE(tarvo_test::Exists(install.Join("a.txt")));
      }
      EXPECT_EQ(0, KeptFolders(install)) << "a start kept a copy aside";
    }
    state.check(install);
  }
}

}  // namespace
