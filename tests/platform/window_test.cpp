// The window layer in both builds: real message loops, real threads; natively
// through the headless runtime, under Wine through real dialogs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog.h"
#include "platform/window.h"
#include "scripted_dialog.h"
#include "support/ui_driver.h"
#include "test_dialog_ids.h"

namespace {

using platform::WindowHandle;
using tarvo_test::ScriptedDialog;
namespace ui = tarvo_test::ui;

// Message numbers for these tests alone, placed above kMsgUser. A step carries its index in
// wParam, and a finish tells the handler that the worker has nothing more to send.
constexpr unsigned kMsgStep = platform::kMsgUser + 1;
constexpr unsigned kMsgFinish = platform::kMsgUser + 2;

// The dialog is ended by a timer rather than from onInit, so the modal loop has to run and deliver
// at least one message before DoModal can return 77.
TEST(ModalDialog, ReturnsTheEndDialogCodeAndIsGoneAfterwards) {
  ScriptedDialog dialog;
  bool destroyed = false;
  bool modal = false;
  dialog.onInit = [&](ScriptedDialog& d) {
    modal = d.IsModal();
    EXPECT_TRUE(platform::StartTimer(d.Handle(), 7, 10));
  };
  dialog.onTimer = [](ScriptedDialog& d, unsigned id) {
    if (id == 7) d.EndDialog(77);
  };
  // Only notes the destroy message; returning false reports it as not handled, so watching does
  // not take the message away from the dialog.
  dialog.onMessage = [&](ScriptedDialog&, unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t&) {
    if (message == platform::kMsgDestroy) destroyed = true;
    return false;
  };
  EXPECT_EQ(dialog.DoModal(IDD_TEST_DIALOG), 77);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(destroyed);
  // The object outlives its window, so its handle has to be reset to 0 rather than keep the old
  // value.
  EXPECT_EQ(dialog.Handle(), 0u);
}

// One row of the key and button test: what the user thread does to the dialog, and what DoModal
// must return for it.
struct InputCase {
  const char* name;
  bool key;          // a key, else a button
  unsigned input;    // key code or button id
  bool okIgnored;    // OnOK does nothing
  int expected;      // DoModal's result
};

// DoModal blocks the test's thread, so a second thread plays the user, and each row gets a fresh
// dialog.
TEST(ModalDialog, EnterEscapeAndCancelGoThroughTheDialogManager) {
  const InputCase cases[] = {
      {"Escape", true, platform::kKeyEscape, false, platform::kIdCancel},
      {"Enter", true, platform::kKeyReturn, false, platform::kIdOk},
      {"Enter with OnOK doing nothing", true, platform::kKeyReturn, true, platform::kIdCancel},
      {"Cancel button", false, platform::kIdCancel, false, platform::kIdCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialog dialog;
    // Atomic because onOk counts on the dialog's thread while the user thread polls the value.
    std::atomic<int> oks{0};
    // Set for one row only. The other rows leave onOk empty, and there Enter ends the dialog with
    // kIdOk.
    if (c.okIgnored) dialog.onOk = [&](ScriptedDialog&) { ++oks; };
    std::thread user([&] {
      WindowHandle window = ui::WaitForWindow(dialog);
      ASSERT_NE(window, 0u);
      EXPECT_TRUE(c.key ? ui::PressKey(window, c.input) : ui::PressButton(window, static_cast<int>(c.input)));
      if (c.okIgnored) {
        // The dialog stays up after Enter; Escape ends it.
        EXPECT_TRUE(ui::WaitUntil([&] { return oks == 1; }));
        // The same handle after onOk has run shows that Enter alone did not close the dialog or
        // replace its window.
        EXPECT_EQ(dialog.Handle(), window);
        EXPECT_TRUE(ui::PressKey(window, platform::kKeyEscape));
      }
    });
    // In the third row Enter only raises oks to 1, and the Escape that follows ends the dialog, so
    // kIdCancel is expected there although the first key was Enter.
    EXPECT_EQ(dialog.DoModal(IDD_TEST_DIALOG), c.expected);
    user.join();
  }
}

// Starts a worker with the dialog's bar from the dialog's initialisation; then
// held, when given, runs on the dialog's thread before its loop does.
void WorkFromInit(ScriptedDialog& dialog, std::thread& worker,
                  std::function<void(WindowHandle, platform::ProgressBar&)> work,
                  std::function<void()> held = nullptr) {
  dialog.onInit = [&worker, work, held](ScriptedDialog& d) {
    WindowHandle window = d.Handle();
    worker = std::thread([work, window] {
      platform::ProgressBar bar;
      bar.Attach(platform::ControlHandle(window, IDC_TEST_PROGRESS));
      work(window, bar);
    });
    if (held) held();
  };
}

TEST(ModalDialog, WorkerChangesArriveOnTheDialogThreadInOrder) {
  constexpr int kSteps = 40;
  ScriptedDialog dialog;
  const std::thread::id uiThread = std::this_thread::get_id();
  std::vector<int> steps;
  bool allOnUiThread = true;
  std::atomic<int> textMismatches{0};
  std::atomic<int> progressMismatches{0};
  std::thread worker;
  WorkFromInit(dialog, worker, [&](WindowHandle window, platform::ProgressBar& bar) {
    bar.SetRange(0, 100);
    for (int i = 0; i < kSteps; ++i) {
      std::string text = "단계 " + std::to_string(i);
      platform::SetControlText(window, IDC_TEST_TEXT, text);
      if (platform::GetControlText(window, IDC_TEST_TEXT) != text) ++textMismatches;
      bar.SetPos(i * 2);
      if (platform::SendWindowMessage(bar.Handle(), platform::kMsgProgressGetPos, 0, 0) != i * 2) {
        ++progressMismatches;
      }
      platform::SendWindowMessage(window, kMsgStep, static_cast<std::uintptr_t>(i), 0);
    }
    platform::SendWindowMessage(window, kMsgFinish, 0, 0);
  });
  dialog.onMessage = [&](ScriptedDialog& d, unsigned message, std::uintptr_t wParam, std::intptr_t,
                         std::intptr_t& result) {
    if (message != kMsgStep && message != kMsgFinish) return false;
    if (std::this_thread::get_id() != uiThread) allOnUiThread = false;
    if (message == kMsgStep) steps.push_back(static_cast<int>(wParam));
    if (message == kMsgFinish) d.EndDialog(9);
    result = 0;
    return true;
  };
  EXPECT_EQ(dialog.DoModal(IDD_TEST_DIALOG), 9);
  worker.join();
  std::vector<int> expected;
  for (int i = 0; i < kSteps; ++i) expected.push_back(i);
  EXPECT_EQ(steps, expected);
  EXPECT_TRUE(allOnUiThread);
  EXPECT_EQ(textMismatches, 0);
  EXPECT_EQ(progressMismatches, 0);
}

// A posted change never waits for the dialog's thread: a worker posts them all
// while that thread is held, and they arrive afterwards, in order.
TEST(ModalDialog, PostedMessagesWaitForNothingAndArriveInOrder) {
  constexpr int kPosts = 40;
  ScriptedDialog dialog;
  std::vector<int> steps;
  std::atomic<bool> allPosted{false};
  bool postedWhileHeld = false;
  std::atomic<int> barAtFinish{-1};
  std::thread worker;
  WorkFromInit(
      dialog, worker,
      [&](WindowHandle window, platform::ProgressBar& bar) {
        for (int i = 0; i < kPosts; ++i) {
          EXPECT_TRUE(platform::PostWindowMessage(window, kMsgStep, static_cast<std::uintptr_t>(i), 0));
          bar.PostPos(i);
        }
        // Posted too: a sent message is handled before the posted ones waiting.
        EXPECT_TRUE(platform::PostWindowMessage(window, kMsgFinish, 0, 0));
        allPosted = true;
      },
      [&] { postedWhileHeld = ui::WaitUntil([&] { return allPosted.load(); }); });
  dialog.onMessage = [&](ScriptedDialog& d, unsigned message, std::uintptr_t wParam, std::intptr_t,
                         std::intptr_t& result) {
    if (message != kMsgStep && message != kMsgFinish) return false;
    if (message == kMsgStep) steps.push_back(static_cast<int>(wParam));
    if (message == kMsgFinish) {
      barAtFinish = static_cast<int>(platform::SendWindowMessage(
          platform::ControlHandle(d.Handle(), IDC_TEST_PROGRESS), platform::kMsgProgressGetPos, 0, 0));
      d.EndDialog(9);
    }
    result = 0;
    return true;
  };
  EXPECT_EQ(dialog.DoModal(IDD_TEST_DIALOG), 9);
  worker.join();
  EXPECT_TRUE(postedWhileHeld);
  std::vector<int> expected;
  for (int i = 0; i < kPosts; ++i) expected.push_back(i);
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(barAtFinish, kPosts - 1);
}

// Two timers run side by side, one armed by the dialog's own thread and one by a worker. Both must
// tick on the dialog thread and stay silent once stopped.
TEST(ModalDialog, TimersFireOnTheDialogThreadUntilStopped) {
  ScriptedDialog dialog;
  const std::thread::id uiThread = std::this_thread::get_id();
  int workerTicks = 0;
  int ownTicks = 0;
  bool allOnUiThread = true;
  std::thread worker;
  dialog.onInit = [&](ScriptedDialog& d) {
    EXPECT_TRUE(platform::StartTimer(d.Handle(), 6, 10));
    WindowHandle window = d.Handle();
    // Armed from another thread, as the download job arms the closing timer.
    worker = std::thread([window] { EXPECT_TRUE(platform::StartTimer(window, 5, 10)); });
  };
  dialog.onTimer = [&](ScriptedDialog& d, unsigned id) {
    if (std::this_thread::get_id() != uiThread) allOnUiThread = false;
    // The increment runs only for the matching id, so the two counts stay apart. Each timer is
    // stopped in the tick that brings it to its target.
    if (id == 5 && ++workerTicks == 3) platform::StopTimer(d.Handle(), 5);
    if (id == 6 && ++ownTicks == 1) platform::StopTimer(d.Handle(), 6);
    // Whichever timer reaches its target last ends the dialog, so their order does not matter. The
    // code packs both counts: 3 * 10 + 1 = 31.
    if (workerTicks == 3 && ownTicks == 1) d.EndDialog(workerTicks * 10 + ownTicks);
  };
  EXPECT_EQ(dialog.DoModal(IDD_TEST_DIALOG), 31);
  worker.join();
  EXPECT_TRUE(allOnUiThread);
  EXPECT_EQ(workerTicks, 3);
  EXPECT_EQ(ownTicks, 1);
}

// Without DoModal the test creates the window, runs the loop itself and gets its result from
// PostQuit. One row presses a button, the other sends Escape, which the loop has to turn into a
// kIdCancel command.
TEST(ModelessDialog, MessageLoopReturnsTheQuitCode) {
  struct Case {
    const char* name;
    bool key;
    unsigned input;
    int expected;
  };
  const Case cases[] = {
      {"button", false, IDC_TEST_GO, 5},
      {"Escape through the loop's filter", true, platform::kKeyEscape, platform::kIdCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialog dialog;
    dialog.onCommand = [](ScriptedDialog& d, int id, int) {
      if (id != IDC_TEST_GO && id != platform::kIdCancel) return false;
      // A modeless dialog has no EndDialog result to return: the window is destroyed here, and
      // PostQuit then ends the loop with 5 for the button or kIdCancel for Escape.
      d.DestroyWindow();
      platform::PostQuit(id == IDC_TEST_GO ? 5 : platform::kIdCancel);
      return true;
    };
    // Create returns while the dialog is still up, so the handle can be read right away without
    // waiting for the window as the modal tests do.
    ASSERT_TRUE(dialog.Create(IDD_TEST_DIALOG));
    EXPECT_FALSE(dialog.IsModal());
    WindowHandle window = dialog.Handle();
    std::thread user([&] {
      EXPECT_TRUE(c.key ? ui::PressKey(window, c.input) : ui::PressButton(window, static_cast<int>(c.input)));
    });
    EXPECT_EQ(platform::RunMessageLoop(), c.expected);
    user.join();
    EXPECT_EQ(dialog.Handle(), 0u);
  }
}

// Create must not report success for a window that is already gone when it returns; a caller would
// then run a message loop with nothing left to end it.
TEST(ModelessDialog, CreateFailsWhenInitialisationDestroysTheWindow) {
  ScriptedDialog dialog;
  dialog.onInit = [](ScriptedDialog& d) { d.DestroyWindow(); };
  EXPECT_FALSE(dialog.Create(IDD_TEST_DIALOG));
  EXPECT_EQ(dialog.Handle(), 0u);
}

// The worker sends one block to the host window and then the finish message. The handler keeps
// what it received in locals that are checked after the loop has ended and the worker is joined.
TEST(CopyData, ReachesTheTargetWithSenderTagAndBytes) {
  ScriptedDialog host;
  std::uintptr_t tag = 0;
  std::uint32_t size = 0;
  std::string line;
  WindowHandle sender = 0;
  host.onMessage = [&](ScriptedDialog& d, unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                       std::intptr_t& result) {
    if (message == platform::kMsgCopyData) {
      // lParam points to the sender's record, which is good only while this message is being
      // handled, so the fields and the text are copied out here.
      const auto* record = reinterpret_cast<const platform::CopyDataRecord*>(lParam);
      sender = wParam;
      tag = record->dwData;
      size = record->cbData;
      line = static_cast<const char*>(record->lpData);
      // This value travels back to the worker as the result of SendCopyData and must show up in
      // answer.
      result = 1;
      return true;
    }
    if (message == kMsgFinish) {
      d.DestroyWindow();
      platform::PostQuit(0);
      result = 0;
      return true;
    }
    return false;
  };
  ASSERT_TRUE(host.Create(IDD_TEST_DIALOG));
  WindowHandle window = host.Handle();
  std::intptr_t answer = 0;
  std::thread worker([&] {
    // Zero-filled, so the text is terminated wherever it ends and the handler can read it as a C
    // string. The whole block is sent, hence a size of 512 and not the length of the line.
    char block[512] = {};
    std::strcpy(block, "PRIVMSG 이웃 :hello\r\n");
    answer = platform::SendCopyData(window, 0x1234, 1924, block, sizeof(block));
    platform::SendWindowMessage(window, kMsgFinish, 0, 0);
  });
  EXPECT_EQ(platform::RunMessageLoop(), 0);
  worker.join();
  EXPECT_EQ(answer, 1);
  // The sender is a made-up number, not a real window: it must come through as given.
  EXPECT_EQ(sender, 0x1234u);
  EXPECT_EQ(tag, 1924u);
  EXPECT_EQ(size, 512u);
  EXPECT_EQ(line, "PRIVMSG 이웃 :hello\r\n");
}

// Each setter is followed by its getter inside onInit, so no user thread is needed. Korean text
// checks the character conversion on the way in and out.
TEST(Window, ControlsChangeAndReadBackByDialogAndId) {
  ScriptedDialog dialog;
  dialog.onInit = [](ScriptedDialog& d) {
    WindowHandle w = d.Handle();
    platform::SetWindowTitle(w, "타르보 업데이트");
    EXPECT_EQ(platform::GetWindowTitle(w), "타르보 업데이트");
    platform::SetControlText(w, IDC_TEST_TEXT, "새 글");
    EXPECT_EQ(platform::GetControlText(w, IDC_TEST_TEXT), "새 글");
    // Clearing a field that held text tells an empty result apart from a control that was never
    // set.
    platform::SetControlText(w, IDC_TEST_TEXT, "");
    EXPECT_EQ(platform::GetControlText(w, IDC_TEST_TEXT), "");
    EXPECT_TRUE(platform::IsControlVisible(w, IDC_TEST_GO));
    platform::ShowControl(w, IDC_TEST_GO, false);
    EXPECT_FALSE(platform::IsControlVisible(w, IDC_TEST_GO));
    platform::ShowControl(w, IDC_TEST_GO, true);
    EXPECT_TRUE(platform::IsControlVisible(w, IDC_TEST_GO));
    EXPECT_NE(platform::ControlHandle(w, IDC_TEST_PROGRESS), 0u);
    // Ending the dialog during initialisation is allowed: DoModal still returns the code given
    // here.
    d.EndDialog(3);
  };
  EXPECT_EQ(dialog.DoModal(IDD_TEST_DIALOG), 3);
}

// The button is pressed once while enabled, to prove that a press gets through, and once after
// disabling, when it must be refused.
TEST(Window, ADisabledButtonTakesNoPress) {
  ScriptedDialog dialog;
  std::atomic<int> goes{0};
  dialog.onCommand = [&](ScriptedDialog&, int id, int) {
    // Other ids are left to the dialog, so the Cancel press at the end can still close it.
    if (id != IDC_TEST_GO) return false;
    ++goes;
    return true;
  };
  std::thread user([&] {
    WindowHandle window = ui::WaitForWindow(dialog);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(ui::PressButton(window, IDC_TEST_GO));
    // Waits until the first press has been counted, so that disabling the button cannot interfere
    // with it.
    EXPECT_TRUE(ui::WaitUntil([&] { return goes == 1; }));
    platform::EnableControl(window, IDC_TEST_GO, false);
    EXPECT_FALSE(ui::PressButton(window, IDC_TEST_GO));
    EXPECT_TRUE(ui::PressButton(window, platform::kIdCancel));
  });
  EXPECT_EQ(dialog.DoModal(IDD_TEST_DIALOG), platform::kIdCancel);
  user.join();
  EXPECT_EQ(goes, 1);
}

// Calls on the handle of a closed dialog must return plain failure values: 0, an empty text or
// false.
TEST(Window, AGoneWindowTakesNoMessages) {
  ScriptedDialog dialog;
  WindowHandle window = 0;
  dialog.onInit = [&](ScriptedDialog& d) {
    // Kept in a local because the dialog's own Handle() is 0 once DoModal has returned.
    window = d.Handle();
    d.EndDialog(1);
  };
  ASSERT_EQ(dialog.DoModal(IDD_TEST_DIALOG), 1);
  ASSERT_NE(window, 0u);
  // From another thread, as a job that outlives its dialog would.
  std::thread worker([window] {
    EXPECT_EQ(platform::SendWindowMessage(window, kMsgStep, 0, 0), 0);
    platform::SetControlText(window, IDC_TEST_TEXT, "늦은 글");
    EXPECT_EQ(platform::GetControlText(window, IDC_TEST_TEXT), "");
    EXPECT_FALSE(platform::StartTimer(window, 1009, 500));
  });
  worker.join();
}

}  // namespace
