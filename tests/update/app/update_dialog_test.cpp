// The update dialog natively, through the headless window runtime: a real
// modal loop on a UI thread of its own, real download jobs against the
// loopback server, real archives. Timers are paused so that each fires when the
// test says; their intervals are checked instead.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/crypto.h"
#include "platform/headless.h"
#include "platform/resources.h"
#include "signing_sample.h"
#include "support/scratch.h"
#include "support/test_server.h"
#include "support/trace_capture.h"
#include "support/ui_driver.h"
#include "update/app/update_dialog.h"
#include "update/common/pass_outcome.h"
#include "update/document/update_info.h"
#include "update/res/resource.h"
#include "update_dialog_headless.h"

namespace {

namespace headless = platform::headless;
namespace ui = tarvo_test::ui;
using platform::WindowHandle;

const char* const kOffer = kOfferText;
const char* const kDownloading = "업데이트 파일을 다운로드 합니다.";
const char* const kUnpacking = "업데이트 파일의 압축을 해제합니다.";
const char* const kInstalling = "파일을 해당 폴더에 설치합니다.";
const char* const kComplete = "업데이트가 완료되었습니다.";
// The failed end: its first line, then the reason.
std::string NotFinished(const std::string& reason) { return "업데이트를 마치지 못했습니다.\n" + reason; }
const char* const kMessage = kDialogMessage;

// Presses the update button and lets timer 1001 fire.
void StartUpdate(RunningDialog& run) {
  // The press only arms timer 1001 at 100 ms. The pause keeps it from firing by itself, so the
  // test fires it, and the interval of 0 afterwards shows that it runs once per press.
  ASSERT_TRUE(ui::PressButton(run.Window(), IDC_UPDATE));
  EXPECT_EQ(headless::TimerInterval(run.Window(), 1001), 100u);
  ASSERT_TRUE(headless::FireTimer(run.Window(), 1001));
  EXPECT_EQ(headless::TimerInterval(run.Window(), 1001), 0u);
}
std::vector<std::string> Texts(const RunningDialog& run) {
  return headless::ControlTextHistory(run.Window(), IDC_MESSAGE);
}
std::vector<int> Positions(const RunningDialog& run) { return headless::ProgressHistory(run.Window(), IDC_PROGRESS); }


TEST_F(UpdateDialogHeadless, OpensWithTheOfferTitleIconsMenuAndSkinColours) {
  RunningDialog run(Document("DOWNLOADURL=x\n"), 2);
  WindowHandle w = run.Window();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(headless::ControlText(w, IDC_MESSAGE), kMessage);
  EXPECT_EQ(platform::GetWindowTitle(w), "타르보 업데이트");
  EXPECT_EQ(headless::ProgressLow(w, IDC_PROGRESS), 0);
  EXPECT_EQ(headless::ProgressHigh(w, IDC_PROGRESS), 100);
  EXPECT_EQ(headless::ProgressStep(w, IDC_PROGRESS), 1);
  EXPECT_EQ(headless::WindowIcon(w, true), platform::LoadProgramIcon(IDR_MAINFRAME));
  EXPECT_EQ(headless::WindowIcon(w, false), platform::LoadProgramIcon(IDR_MAINFRAME));
  auto menu = headless::SystemMenu(w);
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0].command, 16u);
  EXPECT_EQ(menu[0].text, "Update 정보(&A)...");
  headless::ControlColor colour = headless::QueryStaticColor(w, IDC_MESSAGE);
  EXPECT_TRUE(colour.handled);
  EXPECT_TRUE(colour.transparent);
  EXPECT_EQ(headless::BrushColor(colour.brush), 0xFFFFFF);
  EXPECT_TRUE(headless::ControlEnabled(w, IDC_UPDATE));
  EXPECT_TRUE(headless::ControlEnabled(w, platform::kIdCancel));
  // The drag icon is the program's icon.
  EXPECT_EQ(static_cast<platform::IconHandle>(platform::SendWindowMessage(w, platform::kMsgQueryDragIcon, 0, 0)),
            platform::LoadProgramIcon(IDR_MAINFRAME));
  EXPECT_TRUE(ui::PressKey(w, platform::kKeyEscape));
  EXPECT_EQ(run.Finish(), platform::kIdCancel);
  // The brush handle was copied while the dialog lived; -1 now shows that the brush was released
  // along with the dialog.
  EXPECT_EQ(headless::BrushColor(colour.brush), -1);
}

TEST_F(UpdateDialogHeadless, AboutCommandRunsTheAboutBoxModally) {
  RunningDialog run(Document("DOWNLOADURL=x\n"), 1);
  EXPECT_TRUE(headless::SystemCommand(run.Window(), 0x20));  // not ours: left to the default
  EXPECT_EQ(headless::WaitForDialog(IDD_ABOUTBOX, 0), 0u);
  // Windows uses the low four bits of a system command itself, so a handler has to mask them: with
  // the menu's command 16, 0x13 is sent and 0x13 & 0xFFF0 is 0x10 again.
  ASSERT_TRUE(headless::SystemCommand(run.Window(), IDM_ABOUTBOX | 0x3));  // low four bits do not count
  WindowHandle about = headless::WaitForDialog(IDD_ABOUTBOX);
  ASSERT_NE(about, 0u);
  EXPECT_TRUE(ui::PressKey(about, platform::kKeyReturn));
  EXPECT_TRUE(ui::PressKey(run.Window(), platform::kKeyEscape));
  EXPECT_EQ(run.Finish(), platform::kIdCancel);
}

// Enter presses the button with the focus: Update at the offer, then Cancel,
// which the focus moved to before Update was disabled.
TEST_F(UpdateDialogHeadless, EnterPressesTheFocusedButton) {
  RunningDialog run(Document("DOWN_DAT_URL=x\n"), 0);
  WindowHandle w = run.Window();
  EXPECT_TRUE(ui::PressKey(w, platform::kKeyReturn));
  EXPECT_TRUE(ui::WaitUntil([&] { return headless::TimerInterval(w, 1001) == 100u; }));
  EXPECT_FALSE(headless::ControlEnabled(w, IDC_UPDATE));
  EXPECT_TRUE(ui::PressKey(w, platform::kKeyReturn));
  EXPECT_TRUE(ui::WaitUntil([&] { return !headless::IsWindowAlive(w); }));
  EXPECT_EQ(run.Dialog().oks, 0);
  EXPECT_EQ(run.Finish(), platform::kIdCancel);
}

TEST_F(UpdateDialogHeadless, EveryWayOutEndsWithCancel) {
  enum Way { Escape, CancelButton, CloseBox };
  struct Case {
    const char* name;
    Way way;
    bool midStep;  // after the update has started
  };
  const Case cases[] = {
      {"Escape", Escape, false},           {"Cancel button", CancelButton, false},
      {"close box", CloseBox, false},      {"Escape while downloading", Escape, true},
      {"close box while downloading", CloseBox, true},
  };
  const std::string archive = Serve("dat.zip");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunningDialog run(Document("DOWN_DAT_URL=" + archive + "\n"), 3);
    WindowHandle w = run.Window();
    if (c.midStep) StartUpdate(run);
    switch (c.way) {
      case Escape: EXPECT_TRUE(ui::PressKey(w, platform::kKeyEscape)); break;
      case CancelButton: EXPECT_TRUE(ui::PressButton(w, platform::kIdCancel)); break;
      case CloseBox: EXPECT_TRUE(ui::ClickAt(w, 260, 12)); break;
    }
    EXPECT_EQ(run.Finish(), platform::kIdCancel);
    // The job outlives the dialog and its document without touching them.
    if (c.midStep) {
      EXPECT_TRUE(run.JobFinished());
    }
  }
}

TEST_F(UpdateDialogHeadless, ClicksOnTheSkinDragInTheTitleStripAndCloseInTheCloseBox) {
  struct Case {
    int x, y;
    bool drags;
    bool closes;
  };
  // The points sit on both sides of each edge. The title strip is y 0 to 23: (100,23) drags,
  // (100,24) does nothing. The close box is x 255 to 264 and y 8 to 18; one pixel outside it, as
  // at (254,12) or (260,19), the click is still in the strip and drags.
  const Case cases[] = {
      {100, 0, true, false},   {100, 23, true, false},  {100, 24, false, false}, {10, 140, false, false},
      {255, 8, false, true},   {264, 18, false, true},  {254, 12, true, false},  {265, 12, true, false},
      {260, 7, true, false},   {260, 19, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    RunningDialog run(Document("DOWNLOADURL=x\n"), 1);
    ASSERT_TRUE(ui::ClickAt(run.Window(), c.x, c.y));
    EXPECT_EQ(headless::DragCount(run.Window()), c.drags ? 1 : 0);
    // Only a click in the close box ends the dialog by itself. After the other clicks it must
    // still be alive, and Escape ends it so that Finish does not report a dialog left open.
    if (!c.closes) {
      EXPECT_TRUE(headless::IsWindowAlive(run.Window()));
      ui::PressKey(run.Window(), platform::kKeyEscape);
    }
    EXPECT_EQ(run.Finish(), platform::kIdCancel);
  }
}

TEST_F(UpdateDialogHeadless, UpdateButtonWorksOnceAndAModeWithoutJobStaysDownloading) {
  // Mode 0 starts no job, so nothing moves the dialog past the download step: the text stays and
  // the bar gets its single 0.
  RunningDialog run(Document("DOWNLOADURL=x\n"), 0);
  WindowHandle w = run.Window();
  StartUpdate(run);
  EXPECT_FALSE(headless::ControlEnabled(w, IDC_UPDATE));
  // PressButton returns false because the button is disabled, which is what keeps a second update
  // from starting.
  EXPECT_FALSE(ui::PressButton(w, IDC_UPDATE));
  EXPECT_TRUE(headless::ControlEnabled(w, platform::kIdCancel));
  EXPECT_EQ(headless::ControlText(w, IDC_MESSAGE), kDownloading);
  EXPECT_EQ(Positions(run), std::vector<int>{0});
  EXPECT_TRUE(ui::PressButton(w, platform::kIdCancel));
  EXPECT_EQ(run.Finish(), platform::kIdCancel);
}

TEST_F(UpdateDialogHeadless, BothArchivesOfModeFiveUnpackAndInstallInTurnThenFinishOnce) {
  RunningDialog run(Document("DOWN_OPT_URL=" + Serve("opt.zip") + "\nDOWN_DAT_URL=" + Serve("dat.zip") + "\n",
                             CopyRow("a.txt") + "\n" + CopyRow("d.txt") + "\n"),
                    5);
  WindowHandle w = run.Window();
  StartUpdate(run);
  ASSERT_TRUE(run.JobFinished());
  EXPECT_EQ(Texts(run), (std::vector<std::string>{kMessage, kDownloading, kUnpacking, kInstalling, kUnpacking,
                                                   kInstalling, kComplete}));
  // 0, the downloads' percentages, then per archive: 0, its entries, 0; last
  // 100. The entries' are paced (about 30 a second): the first and the last
  // always show, the one between only when the machine is slow enough.
  std::vector<int> positions = Positions(run);
  positions.erase(std::remove(positions.begin(), positions.end(), 66), positions.end());
  const std::vector<int> tail = {0, 33, 100, 0, 0, 100, 0, 100};
  ASSERT_GE(positions.size(), tail.size() + 1);
  EXPECT_EQ(positions.front(), 0);
  EXPECT_EQ(std::vector<int>(positions.end() - static_cast<long>(tail.size()), positions.end()), tail);
  EXPECT_TRUE(tarvo_test::Exists(Installed("a.txt")));
  EXPECT_TRUE(tarvo_test::Exists(Installed("d.txt")));
  EXPECT_FALSE(tarvo_test::Exists(UpdateFolder() + "c.txt"));
  // The completion text stays until timer 1009 (500 ms) ends the dialog.
  EXPECT_EQ(headless::TimerInterval(w, 1009), 500u);
  EXPECT_TRUE(headless::IsWindowAlive(w));
  EXPECT_TRUE(headless::FireTimer(w, 1009));
  EXPECT_EQ(run.Finish(), platform::kIdOk);
}

// The update folder starts empty, so the unpacking clears nothing first; a
// read-only file the first archive of an option and data file pass left there (no row took it) is
// cleared only when the second archive's own copy cannot be written over it.
TEST_F(UpdateDialogHeadless, ASecondArchiveUnpacksOverAReadOnlyFileTheFirstLeft) {
  RunningDialog run(Document("DOWN_OPT_URL=" + Serve("opt-ro.zip") + "\nDOWN_DAT_URL=" + Serve("dat-c.zip") + "\n",
                             CopyRow("a.txt") + "\n" + CopyRow("d.txt") + "\n"),
                    5);
  StartUpdate(run);
  ASSERT_TRUE(run.JobFinished());
  EXPECT_EQ(Texts(run).back(), kComplete);
  EXPECT_TRUE(run.Job()->Installed());
  EXPECT_EQ(tarvo_test::ReadFile(Installed("a.txt")).value_or(""), "option a\n");
  EXPECT_EQ(tarvo_test::ReadFile(Installed("d.txt")).value_or(""), "data file\n");
  EXPECT_TRUE(headless::FireTimer(run.Window(), 1009));
  EXPECT_EQ(run.Finish(), platform::kIdOk);
}

// An option and data file pass whose two addresses are one archive (which sign accepts) fetches and
// unpacks it once; two archives of one file name would overwrite each other
// in the update folder, so the pass fetches neither and names why.
TEST_F(UpdateDialogHeadless, ModeFiveWithOneArchiveNamedTwice) {
  const std::string both = Serve("opt.zip");
  const std::string tag = tarvo_test::UniqueName("clash");
  for (const char* archive : {"opt.zip", "dat.zip"}) {
    const std::string bytes = tarvo_test::ReadFile(std::string(TARVO_TEST_ARCHIVES) + "\\" + archive).value_or("");
    tarvo_test::WriteFile(tarvo_test::TestServer::Get().RootFile(tag + "\\" + archive + "\\both.zip"), bytes);
  }
  const std::string clashing = "DOWN_OPT_URL=" + tarvo_test::TestServer::Get().Url("/" + tag + "/opt.zip/both.zip") +
                               "\nDOWN_DAT_URL=" + tarvo_test::TestServer::Get().Url("/" + tag + "/dat.zip/both.zip") +
                               "\n";
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> texts;
    std::size_t requests;
  };
  const Case cases[] = {
      {"one address twice", "DOWN_OPT_URL=" + both + "\nDOWN_DAT_URL=" + both + "\n",
       {kMessage, kDownloading, kUnpacking, kInstalling, kComplete}, 1},
      {"two archives of one name", clashing, {kMessage, kDownloading, NotFinished("다운로드: two archives, one name")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearOutcome();
    RunningDialog run(Document(c.keys, CopyRow("a.txt") + "\n"), 5);
    StartUpdate(run);
    ASSERT_TRUE(run.JobFinished());
    EXPECT_EQ(Texts(run), c.texts);
    EXPECT_EQ(c.requests == 1, run.Job()->Installed());
    EXPECT_EQ(c.requests == 1, tarvo_test::Exists(Installed("a.txt")));
    const std::string served = c.requests == 1 ? both.substr(both.rfind('/') + 1) : tag;
    EXPECT_EQ(c.requests, tarvo_test::TestServer::Get().RequestsWith(served).size());
    bool named = false;
    for (const std::string& line : OutcomeLines()) {
      named = named || line.find("two archives of one file name") != std::string::npos;
    }
    EXPECT_EQ(c.requests == 0, named);
    if (c.requests == 1) {
      EXPECT_TRUE(headless::FireTimer(run.Window(), 1009));
      EXPECT_EQ(run.Finish(), platform::kIdOk);
    } else {
      EXPECT_TRUE(ui::PressKey(run.Window(), platform::kKeyReturn));  // 닫기 has the focus
      EXPECT_EQ(run.Finish(), platform::kIdCancel);
    }
    tarvo_test::RemoveTree(install_);
  }
}

// Nothing is installed, the version stays, and the dialog says so and why,
// until the user closes it with 닫기 (the Cancel button), which no longer
// cancels anything: the client is started again as after a finished pass.
TEST_F(UpdateDialogHeadless, AnArchiveThatCannotBeHadStaysWithTheFailureAndItsReason) {
  struct Case {
    const char* name;
    std::string keys;
    const char* reason;
  };
  const Case cases[] = {
      {"address absent", "DOWN_OPT_URL=" + Serve("opt.zip") + "\n", "다운로드: no address"},
      {"HTTP error", "DOWNLOADURL=" + Missing() + "\n", "다운로드: HTTP 404"},
      {"not a ZIP archive", "DOWNLOADURL=" + Serve("broken.zip") + "\n", "압축 해제: not a ZIP archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunningDialog run(Document(c.keys, CopyRow("a.txt") + "\n"), 1);
    StartUpdate(run);
    ASSERT_TRUE(run.JobFinished());
    EXPECT_EQ(Texts(run), (std::vector<std::string>{kMessage, kDownloading, kUnpacking, NotFinished(c.reason)}));
    EXPECT_EQ(Positions(run).back(), 0);
    EXPECT_FALSE(run.Job()->Installed());
    EXPECT_FALSE(tarvo_test::Exists(Installed("a.txt")));
    EXPECT_FALSE(tarvo_test::Exists(UpdateFolder()));
    EXPECT_EQ(headless::TimerInterval(run.Window(), 1009), 0u) << "the failure would close by itself";
    EXPECT_EQ(platform::GetControlText(run.Window(), platform::kIdCancel), "닫기");
    EXPECT_TRUE(headless::IsWindowAlive(run.Window()));
    EXPECT_TRUE(ui::PressKey(run.Window(), platform::kKeyReturn));  // the focus is on 닫기
    EXPECT_EQ(run.Finish(), platform::kIdCancel);
    EXPECT_FALSE(run.Job()->Cancel()) << "closing the failure cancelled the pass";
  }
}

// A build with a key (string 106) unpacks an archive only when the SHA-256
// computed while it was written is the one the document signs for its key;
// otherwise it is a failed download, and the archive is not kept.
TEST_F(UpdateDialogHeadless, ABuildWithAKeyUnpacksOnlyArchivesWithTheSignedHash) {
  const std::string key = tarvo_test::ReadFile(std::string(TARVO_SIGNING_SAMPLE) + "\\key.pub.pem").value_or("");
  ASSERT_FALSE(key.empty());
  const platform::ResourceString withKey[] = {{IDS_PUBLIC_KEY, key.c_str()}};
  platform::RegisterResourceStrings(withKey, 1);
  std::string archive = tarvo_test::ReadFile(std::string(TARVO_TEST_ARCHIVES) + "\\opt.zip").value_or("");
  ASSERT_FALSE(archive.empty());
  auto sha256 = [](const std::string& bytes) {
    platform::Sha256 hash;
    hash.Add(bytes.data(), bytes.size());
    return hash.FinishHex();
  };
  std::string changed = archive;
  changed[changed.size() / 2] ^= 1;
  const struct {
    const char* name;
    std::string hashLine;
    bool installed;
    const char* trace;
  } cases[] = {
      {"the signed hash", "DOWN_OPT_URL_SHA256=" + sha256(archive) + "\n", true, nullptr},
      {"the archive changed by one byte", "DOWN_OPT_URL_SHA256=" + sha256(changed) + "\n", false,
       "refused: its SHA-256 differs from the signed one\n"},
      {"no hash key for it", "DOWNLOADURL_SHA256=" + sha256(archive) + "\n", false,
       "refused: the document signs no SHA-256 for it\n"},
      {"a hash in upper case", "DOWN_OPT_URL_SHA256=" + [&] {
         std::string upper = sha256(archive);
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return upper;
       }() + "\n",
       false, "refused: its SHA-256 differs from the signed one\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tarvo_test::TraceCapture traces;
    const std::string url = Serve("opt.zip");
    RunningDialog run(Document("DOWN_OPT_URL=" + url + "\n" + c.hashLine, CopyRow("a.txt") + "\n"), 2);
    StartUpdate(run);
    ASSERT_TRUE(run.JobFinished());
    EXPECT_EQ(c.installed, tarvo_test::Exists(Installed("a.txt")));
    std::vector<std::string> steps = {kMessage, kDownloading, kUnpacking};
    if (c.installed) steps.push_back(kInstalling);
    // A refused archive is a failed download: the pass did not finish.
    steps.push_back(c.installed ? kComplete : NotFinished("다운로드: SHA-256 not as signed"));
    EXPECT_EQ(Texts(run), steps);
    if (c.trace) {
      bool traced = false;
      for (const std::string& text : traces.Texts()) traced = traced || text.find(c.trace) != std::string::npos;
      EXPECT_TRUE(traced) << c.trace;
    }
    EXPECT_FALSE(tarvo_test::Exists(UpdateFolder() + url.substr(url.rfind('/') + 1))) << "the archive was kept";
    if (c.installed) {
      EXPECT_TRUE(headless::FireTimer(run.Window(), 1009));
      EXPECT_EQ(run.Finish(), platform::kIdOk);
    } else {
      EXPECT_TRUE(ui::PressButton(run.Window(), platform::kIdCancel));
      EXPECT_EQ(run.Finish(), platform::kIdCancel);
    }
    tarvo_test::RemoveTree(install_);
  }
  const platform::ResourceString withoutKey[] = {{IDS_PUBLIC_KEY, ""}};
  platform::RegisterResourceStrings(withoutKey, 1);
}

}  // namespace

