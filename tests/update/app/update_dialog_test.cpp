// The update dialog natively, through the headless window runtime: a real
// modal loop on a UI thread of its own, real download jobs against the
// loopback server, real archives. Timers are paused so that each fires when the
// test says; their intervals are checked instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "platform/headless.h"
#include "support/scratch.h"
#include "update/app/update_dialog.h"
#include "update/document/update_info.h"
#include "update/res/resource.h"
#include "update_dialog_fixture.h"

namespace {

namespace headless = platform::headless;
using platform::WindowHandle;

const char* const kOffer = "새로운 업데이트 파일이 있습니다.";
const char* const kDownloading = "업데이트 파일을 다운로드 합니다.";
const char* const kUnpacking = "업데이트 파일의 압축을 해제합니다.";
const char* const kInstalling = "파일을 해당 폴더에 설치합니다.";
const char* const kComplete = "업데이트가 완료되었습니다.";
const char* const kMessage = "서버 목록 및 불량 파일 목록을 갱신합니다.";

// The dialog with its document, run modally on its own UI thread.
class RunningDialog {
 public:
  RunningDialog(const std::string& document, int mode) : info_(std::make_unique<UpdateInfo>()) {
    info_->ParseText(document);
    dialog_ = std::make_unique<UpdateDialog>();
    dialog_->m_pInfo = info_.get();
    dialog_->m_nMode = mode;
    dialog_->m_strMessage = kMessage;
    thread_ = std::thread([this] { result_ = dialog_->DoModal(); });
    window_ = headless::WaitForDialog(IDD_UPDATE_DIALOG);
    job_ = dialog_->Job();
  }
  ~RunningDialog() {
    if (thread_.joinable()) {
      headless::PressKey(window_, platform::kKeyEscape);
      thread_.join();
    }
  }
  // Ends as start-up does: the result, then the record and the dialog are gone.
  int Finish() {
    thread_.join();
    brush_ = dialog_->m_brush.Handle();
    dialog_.reset();
    info_.reset();
    return result_;
  }
  WindowHandle Window() const { return window_; }
  UpdateDialog& Dialog() { return *dialog_; }
  // The steps' record stays with the test, so a job can be waited for.
  bool JobFinished() { return job_ && job_->WaitUntilDone(60000); }

  // Presses the update button and lets timer 1001 fire.
  void StartUpdate() {
    ASSERT_TRUE(headless::PressButton(window_, IDC_UPDATE));
    EXPECT_EQ(headless::TimerInterval(window_, 1001), 100u);
    ASSERT_TRUE(headless::FireTimer(window_, 1001));
    EXPECT_EQ(headless::TimerInterval(window_, 1001), 0u);
  }
  std::vector<std::string> Texts() const { return headless::ControlTextHistory(window_, IDC_MESSAGE); }
  std::vector<int> Positions() const { return headless::ProgressHistory(window_, IDC_PROGRESS); }

 private:
  std::unique_ptr<UpdateInfo> info_;
  std::unique_ptr<UpdateDialog> dialog_;
  std::shared_ptr<UpdateJob> job_;
  std::thread thread_;
  WindowHandle window_ = 0;
  platform::BrushHandle brush_ = 0;
  int result_ = -100;
};

class UpdateDialogHeadless : public UpdateDialogTest {
 protected:
  void SetUp() override {
    UpdateDialogTest::SetUp();
    headless::PauseTimers(true);
    headless::RegisterTemplate(IDD_UPDATE_DIALOG, {{IDC_UPDATE, "업데이트"},
                                                   {platform::kIdCancel, "취소"},
                                                   {IDC_MESSAGE, kOffer},
                                                   {IDC_PROGRESS, ""}});
  }
  void TearDown() override {
    headless::PauseTimers(false);
    UpdateDialogTest::TearDown();
  }

  std::string Document(const std::string& keys, const std::string& files = "") const {
    return "[" + installName_ + "]\nVERSION=1.0\nOPT_VERSION=2\nDAT_VERSION=3\n" + keys + "[FILES]\n" + files;
  }
};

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
  EXPECT_TRUE(headless::PressKey(w, platform::kKeyEscape));
  EXPECT_EQ(run.Finish(), platform::kIdCancel);
  EXPECT_EQ(headless::BrushColor(colour.brush), -1);
}

TEST_F(UpdateDialogHeadless, AboutCommandRunsTheAboutBoxModally) {
  RunningDialog run(Document("DOWNLOADURL=x\n"), 1);
  EXPECT_TRUE(headless::SystemCommand(run.Window(), 0x20));  // not ours: left to the default
  EXPECT_EQ(headless::WaitForDialog(IDD_ABOUTBOX, 0), 0u);
  ASSERT_TRUE(headless::SystemCommand(run.Window(), IDM_ABOUTBOX | 0x3));  // low four bits do not count
  WindowHandle about = headless::WaitForDialog(IDD_ABOUTBOX);
  ASSERT_NE(about, 0u);
  EXPECT_TRUE(headless::PressKey(about, platform::kKeyReturn));
  EXPECT_TRUE(headless::PressKey(run.Window(), platform::kKeyEscape));
  EXPECT_EQ(run.Finish(), platform::kIdCancel);
}

TEST_F(UpdateDialogHeadless, EnterDoesNothingAndEveryWayOutEndsWithCancel) {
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
    EXPECT_TRUE(headless::PressKey(w, platform::kKeyReturn));
    EXPECT_TRUE(headless::IsWindowAlive(w));
    EXPECT_EQ(headless::TimerInterval(w, 1001), 0u);
    EXPECT_TRUE(headless::ControlEnabled(w, IDC_UPDATE));
    if (c.midStep) run.StartUpdate();
    switch (c.way) {
      case Escape: EXPECT_TRUE(headless::PressKey(w, platform::kKeyEscape)); break;
      case CancelButton: EXPECT_TRUE(headless::PressButton(w, platform::kIdCancel)); break;
      case CloseBox: EXPECT_TRUE(headless::ClickAt(w, 260, 12)); break;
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
  const Case cases[] = {
      {100, 0, true, false},   {100, 23, true, false},  {100, 24, false, false}, {10, 140, false, false},
      {255, 8, false, true},   {264, 18, false, true},  {254, 12, true, false},  {265, 12, true, false},
      {260, 7, true, false},   {260, 19, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    RunningDialog run(Document("DOWNLOADURL=x\n"), 1);
    ASSERT_TRUE(headless::ClickAt(run.Window(), c.x, c.y));
    EXPECT_EQ(headless::DragCount(run.Window()), c.drags ? 1 : 0);
    if (!c.closes) {
      EXPECT_TRUE(headless::IsWindowAlive(run.Window()));
      headless::PressKey(run.Window(), platform::kKeyEscape);
    }
    EXPECT_EQ(run.Finish(), platform::kIdCancel);
  }
}

TEST_F(UpdateDialogHeadless, UpdateButtonWorksOnceAndAModeWithoutJobStaysDownloading) {
  RunningDialog run(Document("DOWNLOADURL=x\n"), 0);
  WindowHandle w = run.Window();
  run.StartUpdate();
  EXPECT_FALSE(headless::ControlEnabled(w, IDC_UPDATE));
  EXPECT_FALSE(headless::PressButton(w, IDC_UPDATE));
  EXPECT_TRUE(headless::ControlEnabled(w, platform::kIdCancel));
  EXPECT_EQ(headless::ControlText(w, IDC_MESSAGE), kDownloading);
  EXPECT_EQ(run.Positions(), std::vector<int>{0});
  EXPECT_TRUE(headless::PressButton(w, platform::kIdCancel));
  EXPECT_EQ(run.Finish(), platform::kIdCancel);
}

TEST_F(UpdateDialogHeadless, BothArchivesOfModeFiveUnpackAndInstallInTurnThenFinishOnce) {
  RunningDialog run(Document("DOWN_OPT_URL=" + Serve("opt.zip") + "\nDOWN_DAT_URL=" + Serve("dat.zip") + "\n",
                             CopyRow("a.txt") + "\n" + CopyRow("d.txt") + "\n"),
                    5);
  WindowHandle w = run.Window();
  run.StartUpdate();
  ASSERT_TRUE(run.JobFinished());
  EXPECT_EQ(run.Texts(), (std::vector<std::string>{kMessage, kDownloading, kUnpacking, kInstalling, kUnpacking,
                                                   kInstalling, kComplete}));
  // 0, the downloads' percentages, then per archive: 0, its entries, 0; last 100.
  std::vector<int> positions = run.Positions();
  const std::vector<int> tail = {0, 33, 66, 100, 0, 0, 100, 0, 100};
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

TEST_F(UpdateDialogHeadless, AnArchiveThatCannotBeHadSkipsTheInstallButFinishes) {
  struct Case {
    const char* name;
    std::string keys;
  };
  const Case cases[] = {
      {"address absent", "DOWN_OPT_URL=" + Serve("opt.zip") + "\n"},
      {"HTTP error", "DOWNLOADURL=" + Missing() + "\n"},
      {"not a ZIP archive", "DOWNLOADURL=" + Serve("broken.zip") + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunningDialog run(Document(c.keys, CopyRow("a.txt") + "\n"), 1);
    run.StartUpdate();
    ASSERT_TRUE(run.JobFinished());
    EXPECT_EQ(run.Texts(), (std::vector<std::string>{kMessage, kDownloading, kUnpacking, kComplete}));
    EXPECT_EQ(run.Positions().back(), 100);
    EXPECT_FALSE(tarvo_test::Exists(Installed("a.txt")));
    EXPECT_FALSE(tarvo_test::Exists(UpdateFolder()));
    EXPECT_TRUE(headless::FireTimer(run.Window(), 1009));
    EXPECT_EQ(run.Finish(), platform::kIdOk);
  }
}

}  // namespace
