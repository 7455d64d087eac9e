// The update dialog's size and texts as the user sees them under Wine, at the
// display's scale: the skin fills the window, every control lies where the
// skin leaves room for it, and no text is cut off by its control.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/dialog_geometry.h"
#include "support/ui_driver.h"
#include "update/app/skin_layout.h"
#include "update/res/resource.h"
#include "update_dialog_fixture.h"
#include "win32/windows_support.h"

namespace {

namespace ui = tarvo_test::ui;

// The skin bitmap as the program carries it.
tarvo_test::Size SkinSize() {
  HBITMAP skin = static_cast<HBITMAP>(
      LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_SKIN), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  BITMAP info = {};
  if (!skin || !GetObjectA(skin, sizeof info, &info)) return {};
  DeleteObject(skin);
  return {info.bmWidth, info.bmHeight};
}

using UpdateDialogGeometry = UpdateDialogTest;

// Each text the dialog shows, set in turn: the offer, each step and both ends.
TEST_F(UpdateDialogGeometry, TheSkinFillsTheClientAreaAndNoTextIsCutOff) {
  RunningDialog run("[" + installName_ + "]\nDAT_VERSION=3\nDOWN_DAT_URL=x\n[FILES]\n", 3);
  HWND w = reinterpret_cast<HWND>(run.Window());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui::WaitUntil([&] { return IsWindowVisible(w) != FALSE; }));

  // The skin as carried, at the display's scale.
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  std::printf("display at %d DPI\n", dpi);
  if (const char* expected = std::getenv("TARVO_EXPECTED_DPI")) {
    ASSERT_EQ(dpi, std::atoi(expected)) << "the display is not at the scale this run was started for";
  }
  const tarvo_test::Size bitmap = SkinSize();
  ASSERT_EQ(bitmap.width, skin::kWidth) << "the skin bitmap did not load";
  ASSERT_EQ(bitmap.height, skin::kHeight);
  const tarvo_test::Size skinSize = {skin::Scaled(skin::kWidth, dpi), skin::Scaled(skin::kHeight, dpi)};
  const tarvo_test::Size client = tarvo_test::ClientSize(w);
  EXPECT_EQ(client.width, skinSize.width);
  EXPECT_EQ(client.height, skinSize.height);
  RECT frame;
  GetWindowRect(w, &frame);
  EXPECT_EQ(frame.right - frame.left, skinSize.width) << "the captionless window has no frame";
  EXPECT_EQ(frame.bottom - frame.top, skinSize.height);
  // The picture fills the client area, scaled with the window.
  RECT picture;
  GetWindowRect(GetDlgItem(w, IDC_SKIN), &picture);
  EXPECT_EQ(picture.right - picture.left, skinSize.width);
  EXPECT_EQ(picture.bottom - picture.top, skinSize.height);
  // Each control where the skin leaves room for it, inside its body.
  const skin::Box body = skin::Scaled(skin::kBody, dpi);
  for (const skin::Part& part : skin::kParts) {
    SCOPED_TRACE(part.id);
    RECT r;
    GetWindowRect(GetDlgItem(w, part.id), &r);
    MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
    const skin::Box want = skin::Scaled(part.box, dpi);
    EXPECT_EQ(r.left, want.x);
    EXPECT_EQ(r.top, want.y);
    EXPECT_EQ(r.right - r.left, want.width);
    EXPECT_EQ(r.bottom - r.top, want.height);
    EXPECT_GE(r.left, body.x);
    EXPECT_GE(r.top, body.y);
    EXPECT_LE(r.right, body.x + body.width);
    EXPECT_LE(r.bottom, body.y + body.height);
  }
  // Centred on the work area.
  RECT area;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  EXPECT_NEAR((frame.left + frame.right) / 2, (area.left + area.right) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, (area.top + area.bottom) / 2, 1);

  const char* const texts[] = {
      kDialogMessage,
      "타르보를 v1.1 로 업데이트 합니다.",
      "업데이트 파일을 다운로드 합니다.",
      "업데이트 파일의 압축을 해제합니다.",
      "파일을 해당 폴더에 설치합니다.",
      "업데이트가 완료되었습니다.",
      "업데이트를 마치지 못했습니다.\n다운로드: HTTP 404",
      // Long reasons as the failed end cuts them: 32 bytes, then "...".
      "업데이트를 마치지 못했습니다.\n다운로드: the body broke off af...",
      "업데이트를 마치지 못했습니다.\n압축 해제: entry 12 (Data\\Maps\\...",
      "업데이트를 마치지 못했습니다.\n설치: 가나다라마바사아자차카타파...",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    SetWindowTextA(GetDlgItem(w, IDC_MESSAGE), text);
    for (const std::string& cut : tarvo_test::CutOffControls(w)) ADD_FAILURE() << cut;
  }
  SetWindowTextA(GetDlgItem(w, IDCANCEL), "닫기");  // the Cancel button once a failure shows
  for (const std::string& cut : tarvo_test::CutOffControls(w)) ADD_FAILURE() << cut;
  EXPECT_TRUE(ui::PressKey(run.Window(), VK_ESCAPE));
  EXPECT_EQ(run.Finish(), IDCANCEL);
}

}  // namespace
