// Set-up of the dialog from real command lines, on the headless window runtime.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "filecourier/chat_host.h"
#include "filecourier/dialog_run.h"
#include "platform/headless.h"
#include "filecourier/raw_peer.h"
#include "filecourier/dcc_engine.h"
#include "support/scratch.h"

namespace {

// Gives each test its own scratch folder and chat host. TARVO_OPEN_FILE_CHOICE stands in for the
// user's file choice: a path picks that file, and unset counts as a cancelled choice.
class SetUpTest : public testing::Test {
 protected:
  void SetUp() override {
    // This flag is global to the process, so it is set again in case an earlier test changed it.
    s_bFirstAck = 1;
    // With timers paused, no watchdog second passes by itself during a test; intervals can still
    // be read.
    platform::headless::PauseTimers(true);
    unsetenv("TARVO_OPEN_FILE_CHOICE");
  }
  // Keeps a path chosen by one test from being picked by the next.
  void TearDown() override { unsetenv("TARVO_OPEN_FILE_CHOICE"); }
  tarvo_test::ScratchFolder scratch_;
  ChatHost host_;
};

// Each unusable line ends the program with code 0 after one box that says
// why; a file choice the user cancelled ends it without a word.
TEST_F(SetUpTest, UnusableLinesEndTheProgramWithCodeZeroAndOneBox) {
  // A real host's number, for the lines that must be judged on something other than their host.
  const std::string host = std::to_string(host_.Number());
  // The items after RECV are file name, nick, address, port, size, save folder, temporary folder,
  // host and an optional 1 for auto-start. Most lines spoil one item of an otherwise good line: in
  // "RECV a b 1 65536 3 s t 9" the port is one past 65535, and in "RECV a b 1 2 12ab s t 9" the
  // size has letters. The box then quotes that item in brackets.
  struct Case {
    std::string line;
    std::string box;  // empty: none
  } cases[] = {
      {"BOGUS x", "알 수 없는 파일 전송 명령입니다."},
      {"RECVX a b 1 2 3 s t 9", "알 수 없는 파일 전송 명령입니다."},
      {"RECV a b 1 2 3 s t 0 1", "켈보라 메인 프로그램을 찾을수 없습니다.\r\n(0)"},
      {"RECV a b 1 2 3 s t", "파일 전송 명령의 항목이 모자랍니다."},
      {"RECV .. b 1 2 3 s t 9", "받으려는 파일의 이름을 쓸 수 없습니다.\r\n(..)"},
      {"RECV a b 1 2 12ab s t 9", "받으려는 파일의 크기가 올바르지 않습니다.\r\n(12ab)"},
      {"RECV a b 127.0.0.1.5 2 3 s t 9", "상대방의 주소가 올바르지 않습니다.\r\n(127.0.0.1.5)"},
      {"RECV a b 1 65536 3 s t 9", "상대방의 포트 번호가 올바르지 않습니다.\r\n(65536)"},
      {"SEND @!* " + host, "상대방의 대화명이 없습니다.\r\n(@!*)"},
      {"SEND bob 0", "켈보라 메인 프로그램을 찾을수 없습니다.\r\n(0)"},
      {"SEND bob", "파일 전송 명령의 항목이 모자랍니다."},
      {"SEND bob " + host, ""},  // no file chosen: the choice was cancelled
  };
  for (const Case& c : cases) {
    // The runtime keeps boxes from one run to the next, so they are cleared for the count below to
    // belong to this line alone.
    platform::headless::ClearMessageBoxes();
    tarvo_test::DialogRun run(c.line);
    EXPECT_EQ(run.Window(), 0u) << c.line;
    // The exit is awaited before the boxes are read, so the list is complete by then.
    EXPECT_EQ(run.WaitForExit(), 0) << c.line;
    const auto boxes = platform::headless::MessageBoxes();
    // Must be an ASSERT, since boxes[0] is read next.
    ASSERT_EQ(boxes.size(), c.box.empty() ? 0u : 1u) << c.line;
    if (!c.box.empty()) {
      EXPECT_EQ(boxes[0].text, c.box) << c.line;
      EXPECT_EQ(boxes[0].caption, "Kelvora File Send") << c.line;
    }
  }
  // No line may have sent the host anything, not even the cancelled send.
  EXPECT_TRUE(host_.Lines().empty());
}

TEST_F(SetUpTest, AReceiveShowsTheOfferAndWaitsForTheButton) {
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  const std::string save = scratch_.Join("save"), temp = scratch_.Join("temp");
  tarvo_test::WriteFile(temp + "\\.keep", "");
  // Leading spaces and a mixed-case verb are accepted, and the marks before the nick are dropped,
  // so "@*alice" shows as "alice". The address is one decimal number: 2130706433 is 0x7F000001,
  // which is 127.0.0.1.
  tarvo_test::DialogRun run("  rEcV report.txt @*alice 2130706433 " + std::to_string(peer.Port()) + " 3000000000 " + save +
                    " " + temp + " " + std::to_string(host_.Number()) + "  1");
  ASSERT_NE(run.Window(), 0u);
  EXPECT_EQ(run.Transfer().m_nMode, ModeReceive);
  EXPECT_EQ(run.Text(kIdPeerLabel), "보낸 사람 : ");
  EXPECT_EQ(run.Text(kIdAmountLabel), "받은 양 : ");
  EXPECT_EQ(run.Text(kIdPeerField), "alice");
  EXPECT_EQ(run.Text(kIdFileField), "report.txt");
  // 3000000000 / 2^30 is about 2.794. The size is also above 2^31 - 1, so it would not survive a
  // signed 32-bit field.
  EXPECT_EQ(run.Text(kIdSizeField), "2.79 GB");
  EXPECT_EQ(run.Text(kIdSaveFolderField), save);
  EXPECT_TRUE(run.Visible(kIdSaveFolderField));
  EXPECT_EQ(run.Text(kIdReceiveButton), "받기");
  EXPECT_TRUE(run.Visible(kIdReceiveButton));
  EXPECT_EQ(run.Text(kIdCloseButton), "취소");
  for (int id : {kIdAmountField, kIdTimeLeftField, kIdSpeedField, kIdStatusField}) EXPECT_EQ(run.Text(id), "");
  EXPECT_EQ(platform::headless::ProgressHigh(run.Window(), kIdProgress), 100);
  EXPECT_EQ(run.Transfer().m_nFileSize, 3000000000ull);
  EXPECT_STREQ(run.Transfer().m_szFinalPath, (save + "\\report.txt").c_str());
  EXPECT_STREQ(run.Transfer().m_szFilePath, (temp + "\\report.txt").c_str());
  EXPECT_EQ(run.Transfer().m_dwAddress, 0x7F000001u);
  // Two spaces before the 1: no auto-start, the button starts the receive.
  EXPECT_EQ(platform::headless::TimerInterval(run.Window(), kWatchdogTimerId), 0u);
  ASSERT_TRUE(platform::headless::PressButton(run.Window(), kIdReceiveButton));
  // Accepting proves that the button led to a connection, before the status and the timer are
  // checked.
  ASSERT_TRUE(peer.Accept());
  EXPECT_EQ(run.Status(), "파일 전송 응답을 기다립니다.");
  EXPECT_FALSE(run.Visible(kIdReceiveButton));
  // The interval was 0 before the button: the watchdog starts with the receive, not with the
  // window.
  EXPECT_EQ(platform::headless::TimerInterval(run.Window(), kWatchdogTimerId), 1000u);
}

TEST_F(SetUpTest, AutoStartConnectsAtOnce) {
  RawPeer peer;
  ASSERT_TRUE(peer.Listen());
  const std::string temp = scratch_.Join("temp");
  tarvo_test::WriteFile(temp + "\\.keep", "");
  // A single space before the 1 makes it the auto-start item, so the peer is reached with no
  // button pressed.
  tarvo_test::DialogRun run("RECV f.bin alice 2130706433 " + std::to_string(peer.Port()) + " 10 " + scratch_.Join("save") +
                    " " + temp + " " + std::to_string(host_.Number()) + " 1");
  ASSERT_TRUE(peer.Accept());
  EXPECT_FALSE(run.Visible(kIdReceiveButton));
  EXPECT_EQ(run.Status(), "파일 전송 응답을 기다립니다.");
}

TEST_F(SetUpTest, ASendShowsTheChosenFileAndOffersIt) {
  // The spaces matter: items of an offer are separated by spaces, so the offered name carries
  // underscores while the dialog shows the real path.
  const std::string path = scratch_.Join("my big file.txt");
  tarvo_test::WriteFile(path, std::string(1536, 'x'));
  setenv("TARVO_OPEN_FILE_CHOICE", tarvo_test::ToNative(path).c_str(), 1);
  // An extra item after the host does not make the line unusable.
  tarvo_test::DialogRun run("SEND *@bob " + std::to_string(host_.Number()) + " ignored");
  ASSERT_NE(run.Window(), 0u);
  // Both offer lines must have arrived before lines[0] and lines[1] are read below.
  ASSERT_TRUE(host_.WaitForLines(2));
  EXPECT_EQ(run.Transfer().m_nMode, ModeSend);
  EXPECT_EQ(run.Text(kIdPeerLabel), "받는 사람 : ");
  EXPECT_EQ(run.Text(kIdAmountLabel), "보낸 양 : ");
  EXPECT_EQ(run.Text(kIdPeerField), "bob");
  EXPECT_EQ(run.Text(kIdFileField), path);
  // 1536 bytes are 1.5 KB, shown as a whole number.
  EXPECT_EQ(run.Text(kIdSizeField), "2 KB");
  EXPECT_FALSE(run.Visible(kIdSaveFolderLabel));
  EXPECT_FALSE(run.Visible(kIdSaveFolderField));
  EXPECT_FALSE(run.Visible(kIdReceiveButton));
  EXPECT_EQ(run.Text(kIdCloseButton), "취소");
  EXPECT_STREQ(run.Transfer().m_szFileName, "my_big_file.txt");
  EXPECT_EQ(run.Status(), "파일 전송 응답을 기다립니다.");
  const std::vector<std::string> lines = host_.Lines();
  EXPECT_EQ(lines[0].rfind("NOTICE bob :DCC SEND my_big_file.txt (", 0), 0u) << lines[0];
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and the D and C of DCC are hex digits.
  EXPECT_EQ(lines[1].rfind("PRIVMSG bob :\x01" "DCC SEND my_big_file.txt ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(" 1536\x01\r\n"), std::string::npos) << lines[1];
}

TEST_F(SetUpTest, TheCloseButtonEndsWithCodeTwo) {
  // The line stops at the host, without the auto-start item, so the program is still waiting for a
  // button when it is closed.
  tarvo_test::DialogRun run("RECV f.bin alice 1 2 3 save temp " + std::to_string(host_.Number()));
  ASSERT_TRUE(platform::headless::PressButton(run.Window(), kIdCloseButton));
  // Code 2 tells a closed dialog from an unusable line, which ends with 0.
  EXPECT_EQ(run.WaitForExit(), 2);
}

}  // namespace
