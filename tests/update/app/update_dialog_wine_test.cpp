// The update dialog as the user meets it under Wine: the real template from
// the program's resources, real mouse input (SendInput) and keys through the
// dialog manager, real timers. Screenshots of its states go to
// build/win32/artifacts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/scratch.h"
#include "support/ui_driver.h"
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

// The window as it is on the screen, as a 24-bit BMP file.
void Screenshot(HWND window, const std::string& name) {
  RECT frame;
  ASSERT_TRUE(GetWindowRect(window, &frame));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof(info);
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  const int rowSize = (width * 3 + 3) & ~3;
  std::string pixels(static_cast<size_t>(rowSize) * height, '\0');
  GetDIBits(memory, bitmap, 0, height, &pixels[0], reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof(file));
  bytes.append(reinterpret_cast<const char*>(&info), sizeof(info));
  bytes += pixels;
  tarvo_test::WriteFile(std::string(TARVO_TEST_ARTIFACTS) + "\\" + name + ".bmp", bytes);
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

TEST_F(UpdateDialogWine, OfferShowsTheTemplateInKoreanAndEnterLeavesItOpen) {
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
  EXPECT_TRUE(ui::PressKey(run.Window(), VK_RETURN));
  EXPECT_TRUE(ui::WaitUntil([&] { return run.Dialog().oks == 1; }));
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, IDC_UPDATE)));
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

TEST_F(UpdateDialogWine, TheTitleStripDragsTheWindow) {
  RunningDialog run(Document("DOWN_DAT_URL=x\n"), 3);
  HWND w = Shown(run);
  ASSERT_NE(w, nullptr);
  RECT before;
  GetWindowRect(w, &before);
  POINT start = {100, 10};
  ClientToScreen(w, &start);
  MouseAt(start.x, start.y, 0);
  MouseAt(start.x, start.y, MOUSEEVENTF_LEFTDOWN);
  for (int step = 1; step <= 10; ++step) {
    Sleep(20);
    MouseAt(start.x + 4 * step, start.y + 3 * step, 0);
  }
  MouseAt(start.x + 40, start.y + 30, MOUSEEVENTF_LEFTUP);
  // The window follows the pointer to where the button came up.
  RECT after;
  EXPECT_TRUE(ui::WaitUntil([&] {
    GetWindowRect(w, &after);
    return after.left == before.left + 40 && after.top == before.top + 30;
  }, std::chrono::milliseconds(5000))) << after.left - before.left << "," << after.top - before.top;
  // A press below the strip moves nothing.
  GetWindowRect(w, &before);
  ClickClient(w, 100, 60);
  Sleep(200);
  GetWindowRect(w, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_TRUE(ui::PressButton(run.Window(), IDCANCEL));
  EXPECT_EQ(run.Finish(), IDCANCEL);
}

}  // namespace
