// The update dialog's size and texts as the user sees them under Wine: the
// skin fills the window, and no text is cut off by its control.
#include <gtest/gtest.h>

#include <string>

#include "support/dialog_geometry.h"
#include "support/ui_driver.h"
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

  const tarvo_test::Size skin = SkinSize();
  ASSERT_GT(skin.width, 0) << "the skin bitmap did not load";
  const tarvo_test::Size client = tarvo_test::ClientSize(w);
  EXPECT_EQ(client.width, skin.width);
  EXPECT_EQ(client.height, skin.height);
  RECT frame;
  GetWindowRect(w, &frame);
  EXPECT_EQ(frame.right - frame.left, skin.width) << "the captionless window has no frame";
  EXPECT_EQ(frame.bottom - frame.top, skin.height);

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
