// Dialog 129 as the user sees it under Wine: the window fits its template, and
// no text is cut off by its control, in the receive and in the send layout,
// with the longest texts each field shows.
#include <gtest/gtest.h>

#include <string>

#include "filecourier/dialog_run.h"
#include "filecourier/size_format.h"
#include "filecourier/test_host.h"
#include "filecourier/transfer_dialog.h"
#include "support/dialog_geometry.h"
#include "support/scratch.h"
#include "win32/windows_support.h"

namespace {

using tarvo_test::DialogRun;

class DialogGeometry : public testing::Test {
 protected:
  static void SetUpTestSuite() { host_ = new tarvo_test::TestHost; }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }

  // The client area is the template's 218 x 150 dialog units in the dialog's
  // own font, and every visible text fits, through each status and the
  // largest figures a transfer shows.
  static void ExpectFits(DialogRun& run) {
    HWND w = reinterpret_cast<HWND>(run.Window());
    ASSERT_NE(w, nullptr);
    RECT units = {0, 0, 218, 150};
    ASSERT_TRUE(MapDialogRect(w, &units));
    const tarvo_test::Size client = tarvo_test::ClientSize(w);
    EXPECT_EQ(client.width, units.right);
    EXPECT_EQ(client.height, units.bottom);
    for (const std::string& cut : tarvo_test::CutOffControls(w)) ADD_FAILURE() << "as set up: " << cut;

    TransferDialog& dialog = *run.Dialog();
    dialog.SetFieldText(kIdSizeField, FormatSize(999ull * 1024 * 1024 * 1024));
    dialog.SetFieldText(kIdAmountField, FormatSize(999ull * 1024 * 1024 * 1024));
    dialog.SetFieldText(kIdTimeLeftField, FormatDuration(99 * 3600 + 59 * 60 + 59));
    dialog.SetFieldText(kIdSpeedField, FormatSize(999ull * 1024 * 1024) + " /Sec");
    const char* const statuses[] = {
        "파일을 받고 있습니다.",           "파일을 보내고 있습니다.",
        "파일 전송 응답을 기다립니다.",    "파일 전송을 모두 마쳤습니다.",
        "이미 받은 파일입니다.",           "상대방과의 접속이 끊겼습니다.",
    };
    for (const char* status : statuses) {
      SCOPED_TRACE(status);
      dialog.SetFieldText(kIdStatusField, status);
      for (const std::string& cut : tarvo_test::CutOffControls(w)) ADD_FAILURE() << cut;
    }
  }

  tarvo_test::ScratchFolder save;
  tarvo_test::ScratchFolder temp;
  static tarvo_test::TestHost* host_;
  tarvo_test::TestHost& host = *host_;
};

tarvo_test::TestHost* DialogGeometry::host_ = nullptr;

TEST_F(DialogGeometry, ReceiveLayoutFitsItsTemplate) {
  ASSERT_TRUE(host.Ready());
  DialogRun run(tarvo_test::WaitingReceiveLine(save.Path(), temp.Path(), host.Handle()));
  ASSERT_NE(run.Dialog(), nullptr);
  ExpectFits(run);
}

TEST_F(DialogGeometry, SendLayoutFitsItsTemplate) {
  ASSERT_TRUE(host.Ready());
  const std::string path = save.Path() + "\\Report 2024.txt";
  tarvo_test::WriteFile(path, std::string(5000, 'x'));
  auto run = tarvo_test::StartSendRun(path, "SEND @friend " + std::to_string(host.Handle()));
  ASSERT_NE(run, nullptr);
  ASSERT_NE(run->Dialog(), nullptr);
  ExpectFits(*run);
}

}  // namespace
