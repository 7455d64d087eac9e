// A completed send: the file is chosen through the headless file choice, the
// offer goes to the test's host, and the test receives as a DCC client would.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

#include "filecourier/dialog_run.h"
#include "filecourier/loopback_offer.h"
#include "filecourier/test_host.h"
#include "platform/headless.h"
#include "platform/net.h"
#include "support/scratch.h"
#include "support/ui_driver.h"
#include "filecourier/rate_stats.h"
#include "filecourier/size_format.h"

namespace {

// A clock whose every reading is most of a second later: each block ends a
// speed period, so that the fields show figures from the middle of the transfer.
std::uint32_t FastTicks() {
  static std::atomic<std::uint32_t> now{0};
  return now += 700;
}

TEST(CompletedTransfer, SendLeavesOnlyTheCloseButton) {
  tarvo_test::ScratchFolder folder;
  tarvo_test::TestHost host;
  ASSERT_TRUE(host.Ready());
  platform::NetSession net;
  ASSERT_TRUE(net.Start());
  const std::string content(8192 + 5, 'q');
  tarvo_test::WriteFile(folder.Join("two words.bin"), content);
  setenv("TARVO_OPEN_FILE_CHOICE", folder.Join("two words.bin").c_str(), 1);
  platform::headless::ClearMessageBoxes();
  tarvo_test::OfferLoopbackAddress();

  ResetRateRecords();
  SetTickClock(FastTicks);
  tarvo_test::DialogRun run("SEND @nick " + std::to_string(host.Handle()));
  unsetenv("TARVO_OPEN_FILE_CHOICE");
  ASSERT_NE(run.Dialog(), nullptr);
  TransferDialog& dialog = *run.Dialog();

  // The offer: the NOTICE, then the CTCP line with port and size.
  const auto lines = host.Messages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].data.rfind("NOTICE nick :DCC SEND two_words.bin (", 0), 0u) << lines[0].data;
  const std::string offer = lines[1].data.substr(0, lines[1].data.find('\0'));
  const std::string head = "PRIVMSG nick :\x01" "DCC SEND two_words.bin ";
  ASSERT_EQ(offer.rfind(head, 0), 0u) << offer;
  std::istringstream fields(offer.substr(head.size()));
  unsigned long address = 0, port = 0, size = 0;
  fields >> address >> port >> size;
  EXPECT_EQ(size, content.size());

  // The receiving client: acknowledges every block with its total.
  const platform::SocketHandle link = platform::OpenStreamSocket();
  ASSERT_TRUE(platform::ConnectIPv4(link, 0x7F000001, static_cast<std::uint16_t>(port)));
  std::string received;
  while (received.size() < content.size()) {
    char buffer[8192];
    const int got = platform::ReceiveSome(link, buffer, sizeof buffer);
    ASSERT_GT(got, 0);
    received.append(buffer, static_cast<std::size_t>(got));
    const std::uint32_t total = static_cast<std::uint32_t>(received.size());
    const unsigned char ack[4] = {static_cast<unsigned char>(total >> 24), static_cast<unsigned char>(total >> 16),
                                  static_cast<unsigned char>(total >> 8), static_cast<unsigned char>(total)};
    ASSERT_EQ(platform::SendSome(link, ack, 4), 4);
  }
  EXPECT_EQ(received, content);
  // The status comes first; the close button and the box follow from the
  // worker thread, so the test waits for all of them.
  EXPECT_TRUE(tarvo_test::ui::WaitUntil([&] {
    return dialog.FieldText(kIdStatusField) == "파일 전송을 모두 마쳤습니다." &&
           dialog.FieldText(kIdCloseButton) == "닫기" && !platform::headless::MessageBoxes().empty();
  }));
  platform::CloseSocket(link);

  EXPECT_FALSE(dialog.IsControlVisible(kIdReceiveButton));
  EXPECT_FALSE(dialog.IsControlVisible(kIdOpenFolderButton));
  EXPECT_TRUE(dialog.IsControlVisible(kIdCloseButton));
  EXPECT_EQ(dialog.FieldText(kIdCloseButton), "닫기");
  EXPECT_EQ(dialog.FieldText(kIdAmountField), FormatSize(content.size()));
  EXPECT_EQ(dialog.FieldText(kIdTimeLeftField), "0 초");
  SetTickClock(nullptr);
  const auto boxes = platform::headless::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, run.Window());
  EXPECT_EQ(boxes[0].caption, "켈보라 1:1 파일 전송");
  EXPECT_EQ(boxes[0].text, "파일 전송이 완료되었습니다.");
  EXPECT_EQ(boxes[0].kind, platform::MessageBoxKind::Plain);
}

}  // namespace
