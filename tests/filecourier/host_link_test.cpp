// Lines handed to the chat host: one block each, in order, tagged, with the
// dialog's window; the host is a real receiver (a window in another process on
// Win32, the local socket natively).
#include <gtest/gtest.h>

#include <string>

#include "filecourier/dialog_run.h"
#include "filecourier/host_link.h"
#include "filecourier/test_host.h"
#include "support/scratch.h"

namespace {

class HostLinkTest : public testing::Test {
 protected:
  std::string ReceiveLine() const { return tarvo_test::WaitingReceiveLine(save.Path(), temp.Path(), host.Handle()); }
  tarvo_test::ScratchFolder save;
  tarvo_test::ScratchFolder temp;
  tarvo_test::TestHost host;
};

TEST_F(HostLinkTest, EachLineIsOneTaggedBlockInOrder) {
  ASSERT_TRUE(host.Ready());
  tarvo_test::DialogRun run(ReceiveLine());
  ASSERT_NE(run.Dialog(), nullptr);
  EXPECT_TRUE(host.Messages().empty());  // a receive's set-up sends the host nothing

  const std::string notice = "NOTICE 받는이 :DCC SEND 보고서.txt (127.0.0.1)\r\n";
  const std::string offer = "PRIVMSG 받는이 :\x01" "DCC SEND 보고서.txt 2130706433 40000 1234\x01\r\n";
  const std::string tooLong(600, 'x');
  run.Dialog()->SendHostLine(notice.c_str());
  run.Dialog()->SendHostLine(offer.c_str());
  run.Dialog()->SendHostLine(tooLong.c_str());

  // Each send returned after the host took the block, so all are there now.
  const auto messages = host.Messages();
  ASSERT_EQ(messages.size(), 3u);
  const std::string expected[] = {notice, offer, tooLong.substr(0, 511)};
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].tag, kHostLineTag) << i;
    EXPECT_EQ(messages[i].size, kHostLineBytes) << i;
    EXPECT_EQ(messages[i].sender, run.Window()) << i;
    ASSERT_EQ(messages[i].data.size(), 512u) << i;
    EXPECT_EQ(messages[i].data.substr(0, messages[i].data.find('\0')), expected[i]) << i;
    EXPECT_NE(messages[i].data.find('\0'), std::string::npos) << i;
  }
}

}  // namespace
