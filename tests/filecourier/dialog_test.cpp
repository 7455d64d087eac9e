// The transfer dialog's display: states and their status texts, the rate
// fields, and the dialog's own answers to messages, on a dialog that set-up made
// from a receive command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "filecourier/dcc_engine.h"
#include "filecourier/dialog_run.h"
#include "filecourier/test_host.h"
#include "filecourier/transfer_dialog.h"
#include "platform/net.h"
#include "support/scratch.h"
#include "support/ui_driver.h"

namespace {

using tarvo_test::DialogRun;

// Each test gets fresh save and temp folders but shares the host. A DialogRun is a local of the
// test body, so it is gone before the folders it was given are destroyed.
class TransferDialogTest : public testing::Test {
 protected:
  // One host for the suite: under Wine it is a process of its own.
  static void SetUpTestSuite() { host_ = new tarvo_test::TestHost; }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }

  // A receive that waits for the receive button.
  std::string ReceiveLine() const { return tarvo_test::WaitingReceiveLine(save.Path(), temp.Path(), host.Handle()); }
  // Every text and flag a user could see, to compare before and after.
  std::vector<std::string> Snapshot(DialogRun& run) {
    std::vector<std::string> seen;
    for (int id : {kIdReceiveButton, kIdCloseButton, kIdPeerLabel, kIdAmountLabel, kIdOpenFolderButton,
                   kIdPeerField, kIdFileField, kIdSizeField, kIdSaveFolderField, kIdAmountField,
                   kIdTimeLeftField, kIdSpeedField, kIdStatusField}) {
      // The suffix records visibility, so a control that is hidden or shown with its text
      // unchanged still alters the snapshot.
      seen.push_back(run.Dialog()->FieldText(id) + (run.Dialog()->IsControlVisible(id) ? "+" : "-"));
    }
    seen.push_back(std::to_string(run.Dialog()->m_transfer.m_nState));
    return seen;
  }

  tarvo_test::ScratchFolder save;
  tarvo_test::ScratchFolder temp;
  static tarvo_test::TestHost* host_;
  // Bound anew for each test. This works because the suite's set-up has filled host_ before the
  // first fixture object is constructed.
  tarvo_test::TestHost& host = *host_;
};

tarvo_test::TestHost* TransferDialogTest::host_ = nullptr;

struct StatusCase {
  int mode;
  int state;
  const char* text;
};

// One dialog serves all cases: mode and state are written straight into the transfer, then
// SetState is called as the program would. The table covers both modes because the texts for
// transferring differ and StateAlreadyReceived has a text in receive mode only.
TEST_F(TransferDialogTest, EachStateShowsItsStatusText) {
  ASSERT_TRUE(host.Ready());
  DialogRun run(ReceiveLine());
  ASSERT_NE(run.Dialog(), nullptr);
  TransferDialog& dialog = *run.Dialog();
  const StatusCase cases[] = {
      {ModeReceive, StateIdle, ""},
      {ModeReceive, StateTransferring, "파일을 받고 있습니다."},
      {ModeSend, StateTransferring, "파일을 보내고 있습니다."},
      {ModeReceive, StateWaiting, "파일 전송 응답을 기다립니다."},
      {ModeSend, StateWaiting, "파일 전송 응답을 기다립니다."},
      {ModeReceive, StateDone, "파일 전송을 모두 마쳤습니다."},
      {ModeSend, StateDone, "파일 전송을 모두 마쳤습니다."},
      {ModeReceive, StateAlreadyReceived, "이미 받은 파일입니다."},
      {ModeSend, StateAlreadyReceived, "before"},  // a receive's state only: text left alone
      {ModeReceive, StateDisconnected, "상대방과의 접속이 끊겼습니다."},
      {ModeSend, StateDisconnected, "상대방과의 접속이 끊겼습니다."},
  };
  for (const StatusCase& c : cases) {
    dialog.m_transfer.m_nMode = c.mode;
    dialog.m_transfer.m_nState = -1;  // no state, so that every case is a change
    // A marker that no state shows. It tells a status that was cleared (StateIdle expects an empty
    // text) from one that was never touched.
    dialog.SetFieldText(kIdStatusField, "before");
    dialog.SetState(c.state);
    EXPECT_EQ(dialog.m_transfer.m_nState, c.state) << c.mode << "/" << c.state;
    EXPECT_EQ(dialog.FieldText(kIdStatusField), c.text) << c.mode << "/" << c.state;
  }
}

// SetState acts on a change only. The second call with the same state must not write the status
// again, so a text put there in between survives.
TEST_F(TransferDialogTest, RepeatedStateLeavesTheStatusAlone) {
  ASSERT_TRUE(host.Ready());
  DialogRun run(ReceiveLine());
  ASSERT_NE(run.Dialog(), nullptr);
  TransferDialog& dialog = *run.Dialog();
  dialog.SetState(StateTransferring);
  dialog.SetFieldText(kIdStatusField, "kept");
  dialog.SetState(StateTransferring);
  EXPECT_EQ(dialog.FieldText(kIdStatusField), "kept");
}

// The tick count as a script; the last value repeats.
std::deque<std::uint32_t> g_ticks;
// The script must hold at least one value, since front() of an empty deque is undefined. With {1,
// 2} the calls return 1, 2, 2 and so on, so a test need not know how often the clock is read.
std::uint32_t ScriptedTick() {
  const std::uint32_t now = g_ticks.front();
  if (g_ticks.size() > 1) g_ticks.pop_front();
  return now;
}

TEST_F(TransferDialogTest, RateFieldsChangeOncePerSecondOnly) {
  ASSERT_TRUE(host.Ready());
  DialogRun run(ReceiveLine());
  ASSERT_NE(run.Dialog(), nullptr);
  TransferDialog& dialog = *run.Dialog();
  ResetRateRecords();
  SetTickClock(ScriptedTick);
  dialog.m_transfer.m_nFileSize = 8192 * 100;

  // The engine's report of a block, once the dialog's thread has shown it.
  const auto moved = [&dialog](std::uint32_t bytes) {
    ShowMoved(dialog.m_transfer, RateReceive, bytes);
    ASSERT_TRUE(tarvo_test::PollUntil([&dialog] { return dialog.DisplayIdle(); }));
  };
  g_ticks = {10000};
  StartRatePeriod(RateRecord(RateReceive));
  for (std::uint32_t tick : {10300u, 10700u, 11000u}) {  // the first second
    g_ticks = {tick};
    dialog.m_transfer.m_nTransferred += 8192;
    moved(8192);
  }
  EXPECT_EQ(dialog.FieldText(kIdAmountField), "");
  EXPECT_EQ(dialog.FieldText(kIdTimeLeftField), "");
  EXPECT_EQ(dialog.FieldText(kIdSpeedField), "");

  g_ticks = {12000};  // 4 blocks in 2 s
  dialog.m_transfer.m_nTransferred += 8192;
  moved(8192);
  EXPECT_EQ(dialog.FieldText(kIdAmountField), "32 KB");
  EXPECT_EQ(dialog.FieldText(kIdSpeedField), "16 KB /Sec");
  EXPECT_EQ(dialog.FieldText(kIdTimeLeftField), "48 초");  // 96 blocks at 2 a second

  g_ticks = {13500};  // a period in which nothing moved
  moved(0);
  EXPECT_EQ(dialog.FieldText(kIdSpeedField), "0 Bytes /Sec");
  EXPECT_EQ(dialog.FieldText(kIdTimeLeftField), "?");
  SetTickClock(nullptr);
}

TEST_F(TransferDialogTest, CopyDataIsAnsweredAndChangesNothing) {
  ASSERT_TRUE(host.Ready());
  DialogRun run(ReceiveLine());
  ASSERT_NE(run.Dialog(), nullptr);
  const std::vector<std::string> before = Snapshot(run);
  // The literal is split after \x01 because D and C are hex digits and would otherwise be taken
  // into the escape. The rest of the 512 bytes is zero.
  char block[512] = "PRIVMSG nick :\x01" "DCC SEND x 2130706433 5000 10\x01\r\n";
  // Two shapes are tried: a full 512-byte line under the tag 1924, and a 3-byte block under
  // another tag. Both get the answer 0.
  EXPECT_EQ(platform::SendCopyData(run.Window(), 0, 1924, block, sizeof block), 0);
  EXPECT_EQ(platform::SendCopyData(run.Window(), 0, 7, block, 3), 0);
  EXPECT_EQ(Snapshot(run), before);
}

TEST_F(TransferDialogTest, CloseMessageDoesNothing) {
  ASSERT_TRUE(host.Ready());
  DialogRun run(ReceiveLine());
  ASSERT_NE(run.Dialog(), nullptr);
  const std::vector<std::string> before = Snapshot(run);
  // The message is sent, not posted, so it has been handled by the time the second snapshot is
  // taken.
  EXPECT_EQ(platform::SendWindowMessage(run.Window(), platform::kMsgClose, 0, 0), 0);
  EXPECT_EQ(Snapshot(run), before);  // still there, answering
}

TEST_F(TransferDialogTest, CloseButtonAndEscapeEndTheLoopWithCodeTwo) {
  ASSERT_TRUE(host.Ready());
  // Each pass needs a new dialog, because the first one's loop has ended. The flag in the failure
  // message tells which way of closing went wrong.
  for (bool escape : {false, true}) {
    DialogRun run(ReceiveLine());
    ASSERT_NE(run.Dialog(), nullptr);
    if (escape) {
      EXPECT_TRUE(tarvo_test::ui::PressKey(run.Window(), platform::kKeyEscape));
    } else {
      EXPECT_TRUE(tarvo_test::ui::PressButton(run.Window(), kIdCloseButton));
    }
    EXPECT_EQ(run.WaitForExit(), 2) << escape;
  }
}

TEST_F(TransferDialogTest, ReceiveButtonStartsOneTransferOnly) {
  ASSERT_TRUE(host.Ready());
  // Declared before the run, so that it is destroyed after it and the network session outlasts the
  // dialog.
  platform::NetSession net;
  ASSERT_TRUE(net.Start());
  // A real listener on a free loopback port must be ready before the dialog is given that port, so
  // that the receive button has something to connect to.
  const platform::SocketHandle listener = platform::OpenStreamSocket();
  std::uint32_t port = 0;
  ASSERT_TRUE(platform::BindAnyPort(listener) && platform::LocalPort(listener, port) &&
              platform::Listen(listener, 1));
  DialogRun run(tarvo_test::WaitingReceiveLine(save.Path(), temp.Path(), host.Handle(), port));
  ASSERT_NE(run.Dialog(), nullptr);
  TransferDialog& dialog = *run.Dialog();
  // A button's command carries the control id in the low word and the notification in the high
  // word. It is sent synchronously, so state and socket can be read right after.
  const auto command = [&](unsigned notification) {
    platform::SendWindowMessage(run.Window(), platform::kMsgCommand,
                                static_cast<std::uintptr_t>(platform::MakeLong(kIdReceiveButton, notification)), 0);
  };

  command(1);  // not a click
  EXPECT_EQ(dialog.m_transfer.m_nState, StateIdle);
  EXPECT_EQ(dialog.m_transfer.m_hSocket.load(), platform::kNoSocket);

  command(platform::kButtonClicked);
  EXPECT_EQ(dialog.m_transfer.m_nState, StateWaiting);
  // Kept for comparison: a second start would replace this handle.
  const platform::SocketHandle first = dialog.m_transfer.m_hSocket.load();
  EXPECT_NE(first, platform::kNoSocket);
  // Taking the connection shows that the click really reached the peer. The link then stays open
  // and silent, which keeps the transfer in StateWaiting for the second click.
  const platform::SocketHandle link = platform::AcceptConnection(listener);
  ASSERT_NE(link, platform::kNoSocket);

  // Enter still reaches the hidden default button: a second start would make a new socket.
  command(platform::kButtonClicked);
  EXPECT_EQ(dialog.m_transfer.m_hSocket.load(), first);
  EXPECT_EQ(dialog.m_transfer.m_nState, StateWaiting);
  EXPECT_FALSE(dialog.IsControlVisible(kIdReceiveButton));

  platform::CloseSocket(link);  // lets the worker end
  platform::CloseSocket(listener);
}

}  // namespace
