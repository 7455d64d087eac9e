// Once the user has closed the dialog, the program is ending: a worker that
// wakes up afterwards (its socket gone with the socket library) must not put up
// a box that nobody owns. Checked on the headless runtime, which records boxes;
// under Wine such a box would sit on the screen waiting for a user.
#include <gtest/gtest.h>

#include "filecourier/dialog_run.h"
#include "filecourier/test_host.h"
#include "platform/headless.h"
#include "support/scratch.h"
#include "support/ui_driver.h"

namespace {

TEST(ClosedDialog, ShowsNoBoxAfterTheCloseButton) {
  tarvo_test::ScratchFolder save;
  tarvo_test::ScratchFolder temp;
  tarvo_test::TestHost host;
  ASSERT_TRUE(host.Ready());
  tarvo_test::DialogRun run(tarvo_test::WaitingReceiveLine(save.Path(), temp.Path(), host.Handle()));
  ASSERT_NE(run.Dialog(), nullptr);
  TransferDialog& dialog = *run.Dialog();
  ASSERT_TRUE(tarvo_test::ui::PressButton(run.Window(), kIdCloseButton));
  ASSERT_EQ(run.WaitForExit(), 2);
  platform::headless::ClearMessageBoxes();

  // What the worker's last reports do.
  dialog.ShowErrorBox("상대방과의 연결이 끊겼습니다.");
  dialog.ShowCompletionBox("파일 전송이 완료되었습니다.");
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
}

}  // namespace
