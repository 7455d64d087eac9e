// The headless runtime's own promises: what it records for tests and how its
// drivers behave like a user.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/headless.h"
#include "platform/message_box.h"
#include "scripted_dialog.h"
#include "test_dialog_ids.h"

namespace {

using platform::WindowHandle;
using tarvo_test::ScriptedDialog;
namespace headless = platform::headless;

// Runs the dialog modally on a thread of its own, as the programs' UI thread.
class ModalOnThread {
 public:
  // The thread starts in the initialiser list and keeps a reference to the dialog, so the dialog
  // must be declared before this object and outlive the Join.
  ModalOnThread(ScriptedDialog& dialog, int templateId)
      : thread_([this, &dialog, templateId] { result_ = dialog.DoModal(templateId); }) {}
  // Reading result_ is ordered by the join, so it needs no lock. Call it exactly once: a
  // std::thread cannot be joined twice, and destroying one still joinable terminates the process.
  int Join() {
    thread_.join();
    return result_;
  }

 private:
  // Must stay above thread_: members are initialised in declaration order, and the new thread may
  // write its result at once.
  int result_ = -100;
  std::thread thread_;
};

TEST(Headless, TemplateControlsStartWithTheirTextsAndStates) {
  // The two flags of an entry are visible, then enabled: the second control starts hidden but
  // enabled, the third shown but disabled.
  headless::RegisterTemplate(IDD_TEST_INNER, {{IDC_TEST_TEXT, "처음 글", true, true},
                                              {IDC_TEST_GO, "가기", false, true},
                                              {platform::kIdCancel, "취소", true, false}});
  ScriptedDialog dialog;
  // DoModal blocks this thread, so the checks run from inside the dialog, and EndDialog(0) is what
  // lets DoModal return.
  dialog.onInit = [](ScriptedDialog& d) {
    EXPECT_EQ(platform::GetControlText(d.Handle(), IDC_TEST_TEXT), "처음 글");
    EXPECT_FALSE(platform::IsControlVisible(d.Handle(), IDC_TEST_GO));
    EXPECT_FALSE(headless::ControlEnabled(d.Handle(), platform::kIdCancel));
    // The starting text counts as the control's text but not as an entry in its history, which
    // holds later changes only.
    EXPECT_TRUE(headless::ControlTextHistory(d.Handle(), IDC_TEST_TEXT).empty());
    d.EndDialog(0);
  };
  EXPECT_EQ(dialog.DoModal(IDD_TEST_INNER), 0);
}

TEST(Headless, HiddenOrDisabledButtonsCannotBePressed) {
  ScriptedDialog dialog;
  std::atomic<int> presses{0};
  // One control is only hidden and the other only disabled, so each refusal below has a single
  // cause.
  dialog.onInit = [](ScriptedDialog& d) {
    platform::ShowControl(d.Handle(), IDC_TEST_GO, false);
    platform::EnableControl(d.Handle(), IDC_TEST_PROGRESS, false);
  };
  dialog.onCommand = [&](ScriptedDialog&, int id, int) {
    if (id != platform::kIdCancel) ++presses;
    // Returning false for Cancel leaves it to the dialog's default handling, which closes the
    // dialog; every other id is swallowed here, so pressing it keeps the dialog open.
    return id != platform::kIdCancel;
  };
  ModalOnThread ui(dialog, IDD_TEST_DIALOG);
  WindowHandle window = headless::WaitForDialog(IDD_TEST_DIALOG);
  ASSERT_NE(window, 0u);
  EXPECT_FALSE(headless::PressButton(window, IDC_TEST_GO));
  EXPECT_FALSE(headless::PressButton(window, IDC_TEST_PROGRESS));
  // The count is read right after the press, which relies on PressButton returning only after the
  // handler has run. It is 1 because the two refused presses never reached onCommand.
  EXPECT_TRUE(headless::PressButton(window, IDC_TEST_TEXT));
  EXPECT_EQ(presses, 1);
  // Enter does not press a disabled default button.
  platform::SendWindowMessage(platform::ControlHandle(window, platform::kIdOk), platform::kMsgEnable, 0, 0);
  EXPECT_TRUE(headless::PressKey(window, platform::kKeyReturn));
  EXPECT_TRUE(headless::IsWindowAlive(window));
  EXPECT_TRUE(headless::PressKey(window, platform::kKeyEscape));
  // Escape arrives as the Cancel command, which onCommand declines, so the modal result is that
  // id. From then on the handle is stale, and a press on it reports false instead of reaching a
  // handler.
  EXPECT_EQ(ui.Join(), platform::kIdCancel);
  EXPECT_FALSE(headless::IsWindowAlive(window));
  EXPECT_FALSE(headless::PressButton(window, platform::kIdCancel));
}

TEST(Headless, RecordsTextAndProgressHistoriesFromWorkers) {
  ScriptedDialog dialog;
  ModalOnThread ui(dialog, IDD_TEST_DIALOG);
  WindowHandle window = headless::WaitForDialog(IDD_TEST_DIALOG);
  ASSERT_NE(window, 0u);
  platform::ProgressBar bar;
  bar.Attach(platform::ControlHandle(window, IDC_TEST_PROGRESS));
  // The range has to be set before the positions, since they are clamped against it.
  bar.SetRange(0, 50);
  bar.SetStep(20);
  // With the range 0 to 50, 70 is recorded as 50 and -3 as 0, giving the history 0, 10, 50, 0.
  // Setting the range and the step adds no entries.
  for (int position : {0, 10, 70, -3}) bar.SetPos(position);
  platform::SetControlText(window, IDC_TEST_TEXT, "하나");
  platform::SetControlText(window, IDC_TEST_TEXT, "둘");
  EXPECT_EQ(headless::ProgressHistory(window, IDC_TEST_PROGRESS), (std::vector<int>{0, 10, 50, 0}));
  EXPECT_EQ(headless::ProgressLow(window, IDC_TEST_PROGRESS), 0);
  EXPECT_EQ(headless::ProgressHigh(window, IDC_TEST_PROGRESS), 50);
  EXPECT_EQ(headless::ProgressStep(window, IDC_TEST_PROGRESS), 20);
  EXPECT_EQ(headless::ControlTextHistory(window, IDC_TEST_TEXT), (std::vector<std::string>{"하나", "둘"}));
  EXPECT_EQ(headless::ControlText(window, IDC_TEST_TEXT), "둘");
  EXPECT_TRUE(headless::PressKey(window, platform::kKeyEscape));
  EXPECT_EQ(ui.Join(), platform::kIdCancel);
}

TEST(Headless, PausedTimersFireOnlyWhenFired) {
  // Paused before the dialog exists, because onInit starts the timer; otherwise the 500 ms tick
  // could arrive by itself before the check that ticks is still 0.
  headless::PauseTimers(true);
  ScriptedDialog dialog;
  std::atomic<int> ticks{0};
  dialog.onInit = [](ScriptedDialog& d) { platform::StartTimer(d.Handle(), 1009, 500); };
  dialog.onTimer = [&](ScriptedDialog& d, unsigned id) {
    ++ticks;
    platform::StopTimer(d.Handle(), id);
    // The timer's id becomes the modal result, so Join returning 1009 shows which timer ended the
    // dialog.
    d.EndDialog(static_cast<int>(id));
  };
  ModalOnThread ui(dialog, IDD_TEST_DIALOG);
  WindowHandle window = headless::WaitForDialog(IDD_TEST_DIALOG);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(headless::TimerInterval(window, 1009), 500u);
  // No timer 1001 was started, so firing it reports false and onTimer is not called.
  EXPECT_FALSE(headless::FireTimer(window, 1001));
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(headless::FireTimer(window, 1009));
  EXPECT_EQ(ui.Join(), 1009);
  EXPECT_EQ(ticks, 1);
  // The pause is a switch of the whole runtime, not of this dialog, so it is undone for the tests
  // that follow in the same process.
  headless::PauseTimers(false);
}

TEST(Headless, AButtonThatOpensAModalDialogReturnsOnceItRuns) {
  ScriptedDialog outer;
  ScriptedDialog inner;
  int innerResult = 0;
  outer.onCommand = [&](ScriptedDialog&, int id, int) {
    if (id != IDC_TEST_GO) return false;
    // This nested modal loop runs on the outer dialog's thread, inside its command handler.
    // innerResult can be a plain int because the test reads it only after Join.
    innerResult = inner.DoModal(IDD_TEST_INNER, outer.Handle());
    return true;
  };
  ModalOnThread ui(outer, IDD_TEST_DIALOG);
  WindowHandle window = headless::WaitForDialog(IDD_TEST_DIALOG);
  // The handler is still inside inner.DoModal when this returns. If PressButton waited for the
  // handler to finish, the Escape that closes the inner dialog would never be sent.
  ASSERT_TRUE(headless::PressButton(window, IDC_TEST_GO));
  WindowHandle innerWindow = headless::WaitForDialog(IDD_TEST_INNER);
  ASSERT_NE(innerWindow, 0u);
  // The inner dialog has to close first, so that the outer handler can return. Return then gives
  // the outer dialog its OK command, which onCommand declines, so the default handling ends it
  // with kIdOk.
  EXPECT_TRUE(headless::PressKey(innerWindow, platform::kKeyEscape));
  EXPECT_TRUE(headless::PressKey(window, platform::kKeyReturn));
  EXPECT_EQ(ui.Join(), platform::kIdOk);
  EXPECT_EQ(innerResult, platform::kIdCancel);
}

TEST(Headless, KeysReachAModelessDialogRawOutsideTheFilteredLoop) {
  ScriptedDialog dialog;
  std::atomic<unsigned> rawKey{0};
  std::atomic<int> cancels{0};
  dialog.onMessage = [&](ScriptedDialog&, unsigned message, std::uintptr_t wParam, std::intptr_t, std::intptr_t&) {
    if (message == platform::kMsgKeyDown) rawKey = static_cast<unsigned>(wParam);
    // The key is only noted; false lets the message go on to its usual handling.
    return false;
  };
  dialog.onCommand = [&](ScriptedDialog& d, int id, int) {
    if (id != platform::kIdCancel) return false;
    ++cancels;
    // A modeless dialog has no modal result, so the handler destroys the window itself and posts
    // 7, which RunMessageLoop returns.
    d.DestroyWindow();
    platform::PostQuit(7);
    return true;
  };
  ASSERT_TRUE(dialog.Create(IDD_TEST_DIALOG));
  WindowHandle window = dialog.Handle();
  // On the dialog's own thread, before any loop runs: no dialog manager yet.
  EXPECT_TRUE(headless::PressKey(window, platform::kKeyEscape));
  // Without the loop's filtering the key comes as a plain key-down message and is not turned into
  // Cancel, so cancels stays 0.
  EXPECT_EQ(rawKey, platform::kKeyEscape);
  EXPECT_EQ(cancels, 0);
  // This time the window's thread runs the loop, which turns the same key into the Cancel command;
  // that raises cancels to 1 and ends the loop.
  std::thread user([window] { EXPECT_TRUE(headless::PressKey(window, platform::kKeyEscape)); });
  EXPECT_EQ(platform::RunMessageLoop(), 7);
  user.join();
  EXPECT_EQ(cancels, 1);
}

TEST(Headless, MessageBoxesAreLoggedAndAnsweredWithOk) {
  // The log is shared by the whole process, so it is emptied first; otherwise the indexes 0 and 1
  // below could name boxes of earlier tests.
  headless::ClearMessageBoxes();
  int answer = 0;
  std::thread worker([&] {
    // The owner 0x42 is no window made here; the log keeps the number as it was given.
    answer = platform::ShowMessageBox(0x42, "연결 실패", "Kelvora File Send", platform::MessageBoxKind::Error);
  });
  worker.join();
  EXPECT_EQ(answer, platform::kIdOk);
  EXPECT_EQ(platform::ShowMessageBox(0, "끝", "제목", platform::MessageBoxKind::Plain), platform::kIdOk);
  auto boxes = headless::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, 0x42u);
  EXPECT_EQ(boxes[0].text, "연결 실패");
  EXPECT_EQ(boxes[0].caption, "Kelvora File Send");
  EXPECT_EQ(boxes[0].kind, platform::MessageBoxKind::Error);
  EXPECT_EQ(boxes[1].kind, platform::MessageBoxKind::Plain);
  EXPECT_EQ(boxes[1].owner, 0u);
}

TEST(Headless, WindowDecorationsAreRecorded) {
  platform::SolidBrush brush;
  ASSERT_TRUE(brush.Create(255, 255, 255));
  // Copied now because the handle is needed for the lookup after the brush is deleted.
  platform::BrushHandle handle = brush.Handle();
  EXPECT_EQ(headless::BrushColor(handle), 0xFFFFFF);
  ScriptedDialog dialog;
  dialog.onInit = [&](ScriptedDialog& d) {
    platform::IconHandle icon = platform::LoadProgramIcon(128);
    platform::SetWindowIcon(d.Handle(), icon, true);
    // The last argument picks one of two separate icon slots, so this does not replace the icon
    // set above. The small size of the same icon has a handle of its own.
    platform::SetWindowIcon(d.Handle(), platform::LoadProgramIcon(128, platform::IconSize::Small), false);
    EXPECT_EQ(headless::WindowIcon(d.Handle(), true), icon);
    EXPECT_NE(headless::WindowIcon(d.Handle(), false), icon);
    EXPECT_TRUE(platform::AppendSystemMenuItem(d.Handle(), 16, "정보(&A)..."));
    ASSERT_EQ(headless::SystemMenu(d.Handle()).size(), 1u);
    EXPECT_EQ(headless::SystemMenu(d.Handle())[0].command, 16u);
    platform::StartWindowDrag(d.Handle(), 3, 4);
    EXPECT_EQ(headless::DragCount(d.Handle()), 1);
    platform::CenterOnWorkArea(d.Handle());
    EXPECT_TRUE(headless::WindowCentred(d.Handle()));
    d.EndDialog(0);
  };
  dialog.DoModal(IDD_TEST_DIALOG);
  brush.Delete();
  // A deleted brush reads as -1, which no colour can equal.
  EXPECT_EQ(headless::BrushColor(handle), -1);
}

TEST(Headless, StaticColourAsTheDialogAnswersIt) {
  platform::SolidBrush brush;
  brush.Create(255, 255, 255);
  ScriptedDialog dialog;
  dialog.onMessage = [&](ScriptedDialog&, unsigned message, std::uintptr_t wParam, std::intptr_t, std::intptr_t& result) {
    if (message != platform::kMsgCtlColorStatic) return false;
    platform::SetTransparentBackground(wParam);
    // The brush handle goes back through result, and returning true marks the message as answered;
    // QueryStaticColor reports these as brush and handled.
    result = static_cast<std::intptr_t>(brush.Handle());
    return true;
  };
  ModalOnThread ui(dialog, IDD_TEST_DIALOG);
  WindowHandle window = headless::WaitForDialog(IDD_TEST_DIALOG);
  headless::ControlColor color = headless::QueryStaticColor(window, IDC_TEST_TEXT);
  EXPECT_TRUE(color.handled);
  EXPECT_TRUE(color.transparent);
  EXPECT_EQ(color.brush, brush.Handle());
  headless::PressKey(window, platform::kKeyEscape);
  EXPECT_EQ(ui.Join(), platform::kIdCancel);
}

}  // namespace
