// What the dialog shows once a transfer has completed, after a real transfer
// over loopback TCP with a peer played by the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>

#include "support/scoped_env.h"
#endif

#include "filecourier/dialog_run.h"
#include "filecourier/test_host.h"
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

constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

// The pattern repeats every 23 bytes, which does not divide 8192. The second block starts at 8192
// % 23 = 4, with 'e' instead of 'a', so full blocks that are swapped or repeated show up in the
// comparison.
std::string FileBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

// TCP may take only part of the data in one call, so this goes on from where the last call
// stopped.
bool SendEverything(platform::SocketHandle socket, const char* data, std::size_t size) {
  while (size > 0) {
    const int sent = platform::SendSome(socket, data, static_cast<int>(size));
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// A short read is normal on a stream; only a closed or failed connection, reported as 0 or less,
// ends the loop early.
bool ReceiveEverything(platform::SocketHandle socket, char* data, std::size_t size) {
  while (size > 0) {
    const int got = platform::ReceiveSome(socket, data, static_cast<int>(size));
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

const char kDoneText[] = "파일 전송을 모두 마쳤습니다.";

TEST(CompletedTransfer, ReceiveOffersOpenFileAndFolderAndClose) {
  tarvo_test::ScratchFolder save;
  tarvo_test::ScratchFolder temp;
  tarvo_test::TestHost host;
  ASSERT_TRUE(host.Ready());
  platform::NetSession net;
  ASSERT_TRUE(net.Start());

  // The sending peer: one block per acknowledgement, as a DCC sender does.
  const std::string content = FileBytes(8192 * 2 + 100);
  const platform::SocketHandle listener = platform::OpenStreamSocket();
  std::uint32_t port = 0;
  ASSERT_TRUE(platform::BindAnyPort(listener) && platform::LocalPort(listener, port) &&
              platform::Listen(listener, 1));
  std::thread peer([&] {
    const platform::SocketHandle link = platform::AcceptConnection(listener);
    for (std::size_t offset = 0; link != platform::kNoSocket && offset < content.size();) {
      const std::size_t block = std::min<std::size_t>(8192, content.size() - offset);
      char ack[4];
      if (!SendEverything(link, content.data() + offset, block) || !ReceiveEverything(link, ack, 4)) break;
      offset += block;
    }
    platform::CloseSocket(link);
  });

  ResetRateRecords();
  SetTickClock(FastTicks);
  tarvo_test::DialogRun run("RECV report.txt nick " + std::to_string(kLoopback) + " " + std::to_string(port) +
                            " " + std::to_string(content.size()) + " " + save.Path() + " " + temp.Path() + " " + std::to_string(host.Handle()) + " 1");
  ASSERT_NE(run.Dialog(), nullptr);
  TransferDialog& dialog = *run.Dialog();
  // The status comes first; the buttons follow from the worker thread, so the
  // test waits for the whole of the completed display.
  EXPECT_TRUE(tarvo_test::ui::WaitUntil([&] {
    return dialog.FieldText(kIdStatusField) == kDoneText && dialog.FieldText(kIdReceiveButton) == "열기" &&
           dialog.IsControlVisible(kIdReceiveButton) && dialog.IsControlVisible(kIdOpenFolderButton) &&
           dialog.FieldText(kIdCloseButton) == "닫기";
  }));
  peer.join();
  platform::CloseSocket(listener);

  EXPECT_EQ(tarvo_test::ReadFile(save.Join("report.txt")), content);
  EXPECT_EQ(dialog.FieldText(kIdReceiveButton), "열기");
  EXPECT_TRUE(dialog.IsControlVisible(kIdReceiveButton));
  EXPECT_TRUE(dialog.IsControlVisible(kIdOpenFolderButton));
  EXPECT_EQ(dialog.FieldText(kIdCloseButton), "닫기");
  EXPECT_TRUE(dialog.IsControlVisible(kIdCloseButton));
  EXPECT_TRUE(host.Messages().empty());  // a receive tells the host nothing
  // The whole file, and nothing left to wait for.
  EXPECT_EQ(dialog.FieldText(kIdAmountField), FormatSize(content.size()));
  EXPECT_EQ(dialog.FieldText(kIdTimeLeftField), "0 초");
  SetTickClock(nullptr);
#ifndef _WIN32
  // 열기 and the folder button open what arrived. The desktop's opener cannot
  // run here: a script stands in for xdg-open.
  tarvo_test::ScratchFolder bin;
  const std::string marker = tarvo_test::ToNative(bin.Join("opened")).string();
  tarvo_test::WriteFile(bin.Join("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + marker + "'\n");
  chmod(tarvo_test::ToNative(bin.Join("xdg-open")).c_str(), 0755);
  tarvo_test::ScopedEnv path("PATH", (tarvo_test::ToNative(bin.Path()).string() + ":/usr/bin:/bin").c_str());
  const std::string file = tarvo_test::ToNative(save.Join("report.txt")).string();
  const std::string folder = tarvo_test::ToNative(save.Path()).string();
  platform::SendWindowMessage(run.Window(), platform::kMsgCommand, kIdReceiveButton, 0);
  EXPECT_TRUE(tarvo_test::PollUntil([&] { return tarvo_test::ReadFile(bin.Join("opened")) == file + "\n"; }));
  platform::SendWindowMessage(run.Window(), platform::kMsgCommand, kIdOpenFolderButton, 0);
  EXPECT_TRUE(tarvo_test::PollUntil(
      [&] { return tarvo_test::ReadFile(bin.Join("opened")) == file + "\n" + folder + "\n"; }));
#endif
  // Enter goes to 닫기, which has the focus; 열기 would leave the dialog open.
  EXPECT_TRUE(tarvo_test::ui::PressKey(run.Window(), platform::kKeyReturn));
  EXPECT_NE(run.WaitForExit(), -1) << "Enter did not close the dialog";
}

}  // namespace
