// The file chooser as the user meets it under Wine: centred on the window that
// opened it, and whole on the screen when that window is at a corner.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/file_dialog.h"
#include "support/ui_driver.h"
#include "win32/windows_support.h"

namespace {

const char kTitle[] = "보낼 파일 선택";

// The chooser this process shows, or null.
HWND FindChooser() {
  HWND found = FindWindowA("#32770", kTitle);
  return found && IsWindowVisible(found) ? found : nullptr;
}

RECT WorkArea() {
  RECT area;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// Opens the chooser over an owner window at the given place and hands back
// where the chooser stood, then cancels it.
bool ChooserOver(const RECT& ownerRect, RECT& chooserRect) {
  HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, ownerRect.left, ownerRect.top,
                               ownerRect.right - ownerRect.left, ownerRect.bottom - ownerRect.top, nullptr,
                               nullptr, nullptr, nullptr);
  if (!owner) return false;
  std::atomic<bool> done{false};
  std::thread user([&] {
    HWND chooser = nullptr;
    tarvo_test::ui::WaitUntil([&] { return (chooser = FindChooser()) != nullptr; });
    if (chooser) {
      // Once laid out: the placement comes with the dialog's first notification.
      Sleep(300);
      GetWindowRect(chooser, &chooserRect);
      PostMessageA(chooser, WM_COMMAND, IDCANCEL, 0);
    }
    done = true;
  });
  std::string path, name;
  const bool chosen = platform::ChooseFileToOpen(reinterpret_cast<platform::WindowHandle>(owner), kTitle, path, name);
  user.join();
  DestroyWindow(owner);
  return !chosen && done;
}

TEST(FileChooser, CentredOnItsOwner) {
  const RECT area = WorkArea();
  const int cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
  const RECT owner = {cx - 200, cy - 150, cx + 200, cy + 150};
  RECT chooser = {};
  ASSERT_TRUE(ChooserOver(owner, chooser));
  EXPECT_NEAR((chooser.left + chooser.right) / 2, cx, 1);
  EXPECT_NEAR((chooser.top + chooser.bottom) / 2, cy, 1);
}

TEST(FileChooser, WholeOnTheScreenFromACornerOwner) {
  const RECT area = WorkArea();
  const RECT corners[] = {{area.left, area.top, area.left + 300, area.top + 200},
                          {area.right - 300, area.bottom - 200, area.right, area.bottom}};
  for (const RECT& owner : corners) {
    RECT chooser = {};
    ASSERT_TRUE(ChooserOver(owner, chooser));
    EXPECT_GE(chooser.left, area.left);
    EXPECT_GE(chooser.top, area.top);
    EXPECT_LE(chooser.right, area.right);
    EXPECT_LE(chooser.bottom, area.bottom);
  }
}

}  // namespace
