// Once the user has closed the dialog, the program is ending: a worker that
// wakes up afterwards (its socket gone with the socket library) must not put up
// a box that nobody owns. Checked on the headless runtime, which records boxes;
// under Wine such a box would sit on the screen waiting for a user.
#include <gtest/gtest.h>

#include <regex>

#include "filecourier/chat_host.h"
#include "filecourier/dcc_engine.h"
#include "filecourier/dialog_run.h"
#include "filecourier/found_files.h"
#include "filecourier/loopback_offer.h"
#include "filecourier/raw_peer.h"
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

// The close button in the middle of a send ends the program with code 2, and
// the worker it leaves puts up no box.
TEST(ClosedDialog, TheCloseButtonEndsASendInTheMiddleWithoutABox) {
  tarvo_test::OfferLoopbackAddress();
  tarvo_test::ScratchFolder scratch;
  const std::string path = scratch.Join("cancel.bin");
  const std::string bytes = tarvo_test::Pattern(2 * kSendWindow, 18);
  tarvo_test::WriteFile(path, bytes);
  ChatHost host;
  auto sender = tarvo_test::StartSendRun(path, "SEND @bob " + std::to_string(host.Number()));
  ASSERT_TRUE(host.WaitForLines(2));
  std::smatch m;
  const std::string offer = host.Lines()[1];
  ASSERT_TRUE(std::regex_match(offer, m, std::regex("^PRIVMSG bob :\x01" "DCC SEND \\S+ \\d+ (\\d+) \\d+\x01\r\n$")));
  RawPeer peer;
  ASSERT_TRUE(peer.Connect(static_cast<std::uint32_t>(std::stoul(m[1]))));
  ASSERT_TRUE(peer.ReceiveBytes(kBlockSize) == bytes.substr(0, kBlockSize));
  ASSERT_TRUE(peer.SendAck(kBlockSize));
  ASSERT_EQ(peer.ReceiveBytes(kSendWindow / 2).size(), kSendWindow / 2);
  ASSERT_TRUE(tarvo_test::ui::PressButton(sender->Window(), kIdCloseButton));
  EXPECT_EQ(sender->WaitForExit(), 2);
  EXPECT_TRUE(sender->Boxes().empty());
}

}  // namespace
