// The update dialog as the user meets it under Wine: the real template from
// the program's resources, real mouse input (SendInput) and keys through the
// dialog manager, real timers. Screenshots of its states go to
// build/win32/artifacts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/key_input.h"
#include "support/scratch.h"
#include "support/test_server.h"
#include "support/ui_driver.h"
#include "support/window_picture.h"
#include "update/app/update_dialog.h"
#include "update/document/update_info.h"
#include "update/res/resource.h"
#include "update_dialog_fixture.h"
#include "win32/windows_support.h"

namespace {

namespace ui = tarvo_test::ui;

const char* const kMessage = kDialogMessage;
const char* const kDownloading = "업데이트 파일을 다운로드 합니다.";
const char* const kComplete = "업데이트가 완료되었습니다.";

std::string Text(HWND window) {
  char buffer[512] = {};
  GetWindowTextA(window, buffer, sizeof buffer);
  return buffer;
}

// The window as it is on the screen, as a BMP file among the artefacts.
void Screenshot(HWND window, const std::string& name) {
  tarvo_test::WriteFile(std::string(TARVO_TEST_ARTIFACTS) + "\\" + name + ".bmp", tarvo_test::WindowPicture(window));
}

void MouseAt(int screenX, int screenY, DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dx = MulDiv(screenX, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  input.mi.dy = MulDiv(screenY, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
  SendInput(1, &input, sizeof(input));
}

// A real left click at a client point of the window.
void ClickClient(HWND window, int x, int y) {
  POINT point = {x, y};
  ClientToScreen(window, &point);
  MouseAt(point.x, point.y, 0);
  Sleep(50);  // the pointer is over the window before the button goes down
  MouseAt(point.x, point.y, MOUSEEVENTF_LEFTDOWN);
  MouseAt(point.x, point.y, MOUSEEVENTF_LEFTUP);
}

// A click that must end the dialog. On a busy machine Wine can drop the first
// input a fresh window gets, so a second click follows, as a user would give,
// when the first one left the window open; a point that does not end the
// dialog fails either way.
void ClickToClose(HWND window, int x, int y) {
  ClickClient(window, x, y);
  if (!ui::WaitUntil([&] { return IsWindow(window) == FALSE; }, std::chrono::milliseconds(3000))) {
    ClickClient(window, x, y);
  }
}

// A real click in the middle of a control.
void ClickControl(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  RECT rect;
  GetWindowRect(control, &rect);
  POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  ScreenToClient(dialog, &centre);
  ClickClient(dialog, centre.x, centre.y);
}

// A shell command on the X display's side (a Unix program started from
// here); true once it has run and succeeded.
bool DisplayCommand(const std::string& command) {
  static int count = 0;
  const std::string marker = "/tmp/tarvo-pointer-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++count);
  std::string line = "Z:\\bin\\sh -c \"" + command + " && touch " + marker + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  std::string seen = "Z:" + marker;
  for (char& c : seen)
    if (c == '/') c = '\\';
  const bool ran = ui::WaitUntil([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; },
                                 std::chrono::milliseconds(10000));
  DeleteFileA(seen.c_str());
  return ran;
}

// Pointer input on the X display itself (xdotool).
bool DisplayPointer(const std::string& actions) { return DisplayCommand("xdotool " + actions); }

// Whether the window manager has taken the window on (it is in the root
// window's client list): before that a press on it starts no move.
bool IsManaged(HWND window) {
  const auto id = reinterpret_cast<std::uintptr_t>(GetPropA(window, "__wine_x11_whole_window"));
  if (id == 0) return false;
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(id));
  return DisplayCommand(std::string("xprop -root _NET_CLIENT_LIST | grep -qiw ") + hex);
}

class UpdateDialogWine : public UpdateDialogTest {
 protected:
  std::string Document(const std::string& keys, const std::string& files = "") const {
    return "[" + installName_ + "]\nDAT_VERSION=3\n" + keys + "[FILES]\n" + files;
  }
};

// The dialog's window once it shows, in front, where the user's input goes.
HWND Shown(const RunningDialog& run) {
  HWND window = reinterpret_cast<HWND>(run.Window());
  if (!window || !ui::WaitUntil([&] { return IsWindowVisible(window) != FALSE; })) {
    ADD_FAILURE() << "the dialog never became visible";
    return nullptr;
  }
  SetForegroundWindow(window);
  return window;
}

TEST_F(UpdateDialogWine, OfferShowsTheTemplateInKorean) {
  RunningDialog run(Document("DOWN_DAT_URL=x\n"), 3);
  HWND w = Shown(run);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Text(GetDlgItem(w, IDC_UPDATE)), "업데이트");
  EXPECT_EQ(Text(GetDlgItem(w, IDCANCEL)), "취소");
  EXPECT_EQ(Text(GetDlgItem(w, IDC_MESSAGE)), kMessage);
  EXPECT_EQ(Text(w), "타르보 업데이트");
  EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_NE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
  // The skin fills the window: its picture is the bitmap's size.
  HWND skin = GetWindow(w, GW_CHILD);
  RECT rect;
  GetWindowRect(skin, &rect);
  EXPECT_EQ(rect.right - rect.left, 271);
  EXPECT_EQ(rect.bottom - rect.top, 149);
  Sleep(300);  // let the first paint settle before the picture is taken
  Screenshot(w, "update_dialog_offered");
  ClickToClose(w, 260, 12);  // the skin's close box
  EXPECT_EQ(run.Finish(), IDCANCEL);
}

TEST_F(UpdateDialogWine, UpdateButtonDrivesTheStepsToTheEnd) {
  RunningDialog run(Document("DOWN_DAT_URL=" + Serve("dat.zip") + "\n", CopyRow("d.txt") + "\n"), 3);
  HWND w = Shown(run);
  ASSERT_NE(w, nullptr);
  ClickControl(w, IDC_UPDATE);
  EXPECT_TRUE(ui::WaitUntil([&] { return Text(GetDlgItem(w, IDC_MESSAGE)) == kComplete; }));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_UPDATE)));
  EXPECT_EQ(SendMessageA(GetDlgItem(w, IDC_PROGRESS), platform::kMsgProgressGetPos, 0, 0), 100);
  Screenshot(w, "update_dialog_complete");
  EXPECT_EQ(run.Finish(), IDOK);
  EXPECT_TRUE(run.JobFinished());
  EXPECT_TRUE(tarvo_test::Exists(Installed("d.txt")));
  EXPECT_FALSE(tarvo_test::Exists(UpdateFolder()));
}

TEST_F(UpdateDialogWine, DownloadingStateEndsWithEscape) {
  RunningDialog run(Document("DOWN_DAT_URL=x\n"), 0);
  HWND w = Shown(run);
  ASSERT_NE(w, nullptr);
  ClickControl(w, IDC_UPDATE);
  EXPECT_TRUE(ui::WaitUntil([&] { return Text(GetDlgItem(w, IDC_MESSAGE)) == kDownloading; }));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_UPDATE)));
  Sleep(200);
  Screenshot(w, "update_dialog_downloading");
  EXPECT_TRUE(ui::PressKey(run.Window(), VK_ESCAPE));
  EXPECT_EQ(run.Finish(), IDCANCEL);
  EXPECT_TRUE(run.JobFinished());
}

using tarvo_test::keys::FocusedId;

using tarvo_test::keys::Press;

// Each key in each state of the dialog that takes keys, and what it must do:
// the offer (focus on the update button) and the download (the update button
// disabled, the focus on Cancel, where it was moved before the disabling).
TEST_F(UpdateDialogWine, KeyboardTable) {
  enum class Then { Starts, Cancels, FocusOnCancel };
  struct Case {
    const char* name;
    bool downloading;
    WORD key;
    WORD modifier;
    Then then;
  };
  const Case cases[] = {
      {"offer: Enter", false, VK_RETURN, 0, Then::Starts},
      {"offer: Space", false, VK_SPACE, 0, Then::Starts},
      {"offer: Tab", false, VK_TAB, 0, Then::FocusOnCancel},
      {"offer: Esc", false, VK_ESCAPE, 0, Then::Cancels},
      {"offer: Alt+F4", false, VK_F4, VK_MENU, Then::Cancels},
      {"download: Enter", true, VK_RETURN, 0, Then::Cancels},
      {"download: Space", true, VK_SPACE, 0, Then::Cancels},
      {"download: Tab", true, VK_TAB, 0, Then::FocusOnCancel},
      {"download: Esc", true, VK_ESCAPE, 0, Then::Cancels},
      {"download: Alt+F4", true, VK_F4, VK_MENU, Then::Cancels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A pass without archives has no download job: the download's screen stays as it is.
    RunningDialog run(Document("DOWN_DAT_URL=x\n"), 0);
    HWND w = Shown(run);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ui::WaitUntil([&] { return GetForegroundWindow() == w; })) << "the dialog never came to the front";
    EXPECT_EQ(FocusedId(w), IDC_UPDATE);
    if (c.downloading) {
      Press(VK_RETURN);
      ASSERT_TRUE(ui::WaitUntil([&] { return Text(GetDlgItem(w, IDC_MESSAGE)) == kDownloading; }));
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_UPDATE)));
      EXPECT_EQ(FocusedId(w), IDCANCEL) << "the focus did not move before the button was disabled";
    }
    Press(c.key, c.modifier);
    switch (c.then) {
      case Then::Starts:
        EXPECT_TRUE(ui::WaitUntil([&] { return Text(GetDlgItem(w, IDC_MESSAGE)) == kDownloading; }));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, IDC_UPDATE)));
        EXPECT_EQ(FocusedId(w), IDCANCEL);
        EXPECT_TRUE(IsWindow(w));
        EXPECT_TRUE(ui::PressButton(run.Window(), IDCANCEL));
        break;
      case Then::FocusOnCancel:
        EXPECT_TRUE(ui::WaitUntil([&] { return FocusedId(w) == IDCANCEL; }));
        EXPECT_TRUE(IsWindow(w));
        EXPECT_TRUE(ui::PressButton(run.Window(), IDCANCEL));
        break;
      case Then::Cancels:
        break;
    }
    EXPECT_TRUE(ui::WaitUntil([&] { return IsWindow(w) == FALSE; }));
    EXPECT_EQ(run.Dialog().oks, 0) << "Enter went to no button";
    EXPECT_EQ(run.Finish(), IDCANCEL);
  }
}

// A failure stays on the screen with its reason, past the close delay, until
// the user closes it: Enter presses 닫기, which has the focus.
TEST_F(UpdateDialogWine, AFailureStaysUntilTheUserClosesIt) {
  RunningDialog run(Document("DOWN_DAT_URL=" + Missing() + "\n"), 3);
  HWND w = Shown(run);
  ASSERT_NE(w, nullptr);
  Press(VK_RETURN);
  const std::string failed = "업데이트를 마치지 못했습니다.\n다운로드: HTTP 404";
  ASSERT_TRUE(ui::WaitUntil([&] { return Text(GetDlgItem(w, IDC_MESSAGE)) == failed; }));
  EXPECT_EQ(Text(GetDlgItem(w, IDCANCEL)), "닫기");
  Sleep(1000);  // twice the delay after which a success closes
  EXPECT_TRUE(IsWindow(w)) << "the failure closed by itself";
  EXPECT_EQ(FocusedId(w), IDCANCEL);
  Screenshot(w, "update_dialog_failed");
  Press(VK_RETURN);
  EXPECT_EQ(run.Finish(), IDCANCEL);
  EXPECT_FALSE(run.Job()->Cancel()) << "closing the failure cancelled the pass";
}

// The bar's moves, seen on the dialog's thread as each arrives (a hook there),
// so that none is missed however busy the machine is.
std::atomic<int> barMoves{0};
std::atomic<int> barLast{0};
LRESULT CALLBACK SeeBarMoves(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    const int pos = static_cast<int>(call->wParam);
    if (call->message == platform::kMsgProgressSetPos && pos > barLast && pos < 100) {
      barLast = pos;
      ++barMoves;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A download of 400 KB through a server that sends 10 KiB every 100 ms (about
// 100 KB/s): the bar moves as the bytes arrive, at least four times a second,
// where a read that waits for a whole megabyte showed nothing until the end.
TEST_F(UpdateDialogWine, TheBarMovesAsASlowDownloadArrives) {
  const std::string url = tarvo_test::TestServer::Get().Url("/body/" + tarvo_test::UniqueName("slow") +
                                                           "/size=409600,piece=10240,piece_delay=100/slow.zip");
  RunningDialog run(Document("DOWN_DAT_URL=" + url + "\n"), 3);
  HWND w = Shown(run);
  ASSERT_NE(w, nullptr);
  barMoves = 0;
  barLast = 0;
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, SeeBarMoves, nullptr, GetWindowThreadProcessId(w, nullptr));
  ASSERT_NE(hook, nullptr);
  ClickControl(w, IDC_UPDATE);
  ASSERT_TRUE(ui::WaitUntil([&] { return Text(GetDlgItem(w, IDC_MESSAGE)) == kDownloading; }));
  const auto started = std::chrono::steady_clock::now();
  // The body is whole when the unpack step takes over (it fails: no ZIP).
  EXPECT_TRUE(ui::WaitUntil([&] { return Text(GetDlgItem(w, IDC_MESSAGE)) != kDownloading; },
                            std::chrono::milliseconds(60000)));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  UnhookWindowsHookEx(hook);
  std::printf("%d bar moves in %.2f s\n", barMoves.load(), seconds);
  // The server alone needs 4 s for the body.
  EXPECT_GE(seconds, 3.9);
  EXPECT_GE(barMoves.load(), 4 * seconds) << "the bar moved too seldom";
  EXPECT_TRUE(ui::PressButton(run.Window(), IDCANCEL) || !IsWindow(w));
  run.Finish();
}

// The system's moves asked for on the dialog's thread, seen by a hook there.
std::atomic<int> systemMoves{0};
LRESULT CALLBACK SeeSystemMoves(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (call->message == WM_SYSCOMMAND && (call->wParam & 0xFFF0) == SC_MOVE) ++systemMoves;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A real press on the title strip (pointer input on the display) is a press
// on a caption: the system starts moving the window (SC_MOVE), as Windows
// drags a window by its caption. A press below the strip starts nothing.
// Under a window manager the drag itself is the manager's (Wine hands it over
// with _NET_WM_MOVERESIZE); openbox on this Xvfb does not follow XTest pointer
// motion in such a drag, so what is checked is the program's part, the move
// it asks the system for.
TEST_F(UpdateDialogWine, TheTitleStripDragsTheWindow) {
  RunningDialog run(Document("DOWN_DAT_URL=x\n"), 3);
  HWND w = Shown(run);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui::WaitUntil([&] { return IsManaged(w); }, std::chrono::milliseconds(10000)))
      << "the window manager never took the dialog on";
  systemMoves = 0;
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, SeeSystemMoves, nullptr, GetWindowThreadProcessId(w, nullptr));
  ASSERT_NE(hook, nullptr);
  const auto press = [&](int x, int y) {
    POINT point = {x, y};
    ClientToScreen(w, &point);
    EXPECT_TRUE(ui::WaitUntil([&] { return GetAncestor(WindowFromPoint(point), GA_ROOT) == w; }))
        << "another window lies over the point";
    return DisplayPointer("mousemove " + std::to_string(point.x) + " " + std::to_string(point.y) + " mousedown 1");
  };
  // Below the strip first: then a move that comes is the strip's own.
  EXPECT_TRUE(press(100, 60));
  EXPECT_TRUE(DisplayPointer("mouseup 1"));
  EXPECT_TRUE(press(100, 10));
  EXPECT_TRUE(ui::WaitUntil([] { return systemMoves > 0; }, std::chrono::milliseconds(5000)))
      << "a press on the title strip started no move";
  EXPECT_TRUE(DisplayPointer("mouseup 1"));
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(systemMoves, 1) << "the press below the strip started a move too";
  EXPECT_TRUE(ui::PressButton(run.Window(), IDCANCEL));
  EXPECT_EQ(run.Finish(), IDCANCEL);
}

}  // namespace
