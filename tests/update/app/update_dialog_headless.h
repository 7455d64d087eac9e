#pragma once
// The dialog tests' world natively: the update dialog's template in the
// headless window runtime, its timers paused so that each fires when the test
// says.
#include "platform/headless.h"
#include "update/res/resource.h"
#include "update_dialog_fixture.h"

// The offer's text, the message the template starts with.
constexpr char kOfferText[] = "새로운 업데이트 파일이 있습니다.";

class UpdateDialogHeadless : public UpdateDialogTest {
 protected:
  void SetUp() override {
    UpdateDialogTest::SetUp();
    platform::headless::PauseTimers(true);
    platform::headless::RegisterTemplate(IDD_UPDATE_DIALOG, {{IDC_UPDATE, "업데이트"},
                                                             {platform::kIdCancel, "취소"},
                                                             {IDC_MESSAGE, kOfferText},
                                                             {IDC_PROGRESS, ""}});
  }
  void TearDown() override {
    platform::headless::PauseTimers(false);
    UpdateDialogTest::TearDown();
  }

  std::string Document(const std::string& keys, const std::string& files = "") const {
    return "[" + installName_ + "]\nVERSION=1.0\nOPT_VERSION=2\nDAT_VERSION=3\n" + keys + "[FILES]\n" + files;
  }
};
