// FileCourier with the keyboard alone, under Wine, through real key strokes
// (SendInput): each key in the offer of a receive and on the done screen after
// it, and what it must do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>

#include "filecourier/dialog_run.h"
#include "filecourier/test_host.h"
#include "platform/net.h"
#include "support/key_input.h"
#include "support/scratch.h"
#include "support/ui_driver.h"
#include "win32/windows_support.h"

namespace {

using tarvo_test::keys::FocusedId;
using tarvo_test::keys::Press;

// A DCC sender on loopback that sends the bytes in one block per acknowledgement.
class Sender {
 public:
  // Keeps its own copy of the content, since the thread reads it until the destructor has joined.
  // Port and readiness are settled before the thread starts, so the test reads both without a
  // lock.
  explicit Sender(const std::string& content) : content_(content) {
    listener_ = platform::OpenStreamSocket();
    // The port the system picked is read back here because the receive line has to name it; the
    // first step that fails leaves ready_ false.
    ready_ = platform::BindAnyPort(listener_) && platform::LocalPort(listener_, port_) && platform::Listen(listener_, 1);
    thread_ = std::thread([this] {
      const platform::SocketHandle link = platform::AcceptConnection(listener_);
      // No connection means no blocks. With the test's 16391 bytes the loop sends 8192, 8192 and
      // 7.
      for (std::size_t at = 0; link != platform::kNoSocket && at < content_.size();) {
        const int block = static_cast<int>(std::min<std::size_t>(8192, content_.size() - at));
        char ack[4];
        if (platform::SendSome(link, content_.data() + at, block) != block) break;
        // TCP may deliver the four bytes in pieces, so they are gathered before the next block
        // goes out. Their value is not looked at.
        int got = 0;
        while (got < 4) {
          const int n = platform::ReceiveSome(link, ack + got, 4 - got);
          if (n <= 0) break;
          got += n;
        }
        // The break above leaves only the inner loop; this one stops the sending when the stream
        // ended in the middle of an acknowledgement.
        if (got < 4) break;
        at += static_cast<std::size_t>(block);
      }
      platform::CloseSocket(link);
    });
  }
  // Closing the listener comes first: in a case that never connects, the thread still waits in
  // accept, and the join would wait with it.
  ~Sender() {
    platform::CloseSocket(listener_);
    if (thread_.joinable()) thread_.join();
  }
  bool Ready() const { return ready_; }
  std::uint32_t Port() const { return port_; }

 private:
  std::string content_;
  platform::SocketHandle listener_ = platform::kNoSocket;
  std::uint32_t port_ = 0;
  bool ready_ = false;
  std::thread thread_;
};

enum class Then { Starts, Ends, FocusMoves, Nothing };

// A modifier of 0 means the key is pressed alone.
struct Case {
  const char* name;
  bool done;  // on the done screen after a receive, else at the offer
  WORD key;
  WORD modifier;
  Then then;
};

TEST(FileCourierKeyboard, KeyboardTable) {
  tarvo_test::TestHost host;
  ASSERT_TRUE(host.Ready());
  platform::NetSession net;
  ASSERT_TRUE(net.Start());
  const Case cases[] = {
      {"offer: Enter", false, VK_RETURN, 0, Then::Starts},
      {"offer: Space", false, VK_SPACE, 0, Then::Starts},
      {"offer: Tab", false, VK_TAB, 0, Then::FocusMoves},
      {"offer: Esc", false, VK_ESCAPE, 0, Then::Ends},
      // Closing is the buttons' job: the window's close does nothing here.
      {"offer: Alt+F4", false, VK_F4, VK_MENU, Then::Nothing},
      {"done: Enter", true, VK_RETURN, 0, Then::Ends},
      {"done: Space", true, VK_SPACE, 0, Then::Ends},
      {"done: Tab", true, VK_TAB, 0, Then::FocusMoves},
      {"done: Esc", true, VK_ESCAPE, 0, Then::Ends},
      {"done: Alt+F4", true, VK_F4, VK_MENU, Then::Nothing},
  };
  const std::string content(8192 * 2 + 7, 'k');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case. The dialog run is declared after the sender, so it is destroyed
    // before the sender joins its thread.
    tarvo_test::ScratchFolder save, temp;
    Sender sender(content);
    ASSERT_TRUE(sender.Ready());
    // 2130706433 is 0x7F000001, that is 127.0.0.1. The done cases add a last item, 1, and reach
    // the done screen with no key pressed.
    const std::string line = "RECV report.txt nick 2130706433 " + std::to_string(sender.Port()) + " " +
                             std::to_string(content.size()) + " " + save.Path() + " " + temp.Path() + " " +
                             std::to_string(host.Handle()) + (c.done ? " 1" : "");
    tarvo_test::DialogRun run(line);
    ASSERT_NE(run.Dialog(), nullptr);
    HWND w = reinterpret_cast<HWND>(run.Window());
    // SendInput strokes go to the foreground window, so no key may be pressed before this one has
    // come to the front.
    SetForegroundWindow(w);
    ASSERT_TRUE(tarvo_test::ui::WaitUntil([&] { return GetForegroundWindow() == w; }));
    if (c.done) {
      ASSERT_TRUE(tarvo_test::ui::WaitUntil([&] {
        return run.Text(kIdReceiveButton) == "열기" && run.Visible(kIdReceiveButton) && run.Text(kIdCloseButton) == "닫기";
      }));
      // Focus is awaited separately from the texts: Space acts on the focused button, and here
      // that must be close, not open.
      ASSERT_TRUE(tarvo_test::ui::WaitUntil([&] { return FocusedId(w) == kIdCloseButton; }));
    } else {
      ASSERT_TRUE(tarvo_test::ui::WaitUntil([&] { return FocusedId(w) == kIdReceiveButton; }));
    }
    // Read before the key press, as the Tab cases compare against it.
    const int focusBefore = FocusedId(w);
    Press(c.key, c.modifier);
    switch (c.then) {
      case Then::Starts:
        // Any state but idle counts, because so short a transfer may be past its first states when
        // polled.
        EXPECT_TRUE(tarvo_test::ui::WaitUntil([&] { return run.Transfer().m_nState.load() != StateIdle; }));
        break;
      case Then::Ends:
        EXPECT_EQ(run.WaitForExit(), 2);
        break;
      case Then::FocusMoves:
        EXPECT_TRUE(tarvo_test::ui::WaitUntil([&] { return FocusedId(w) != focusBefore && FocusedId(w) != 0; }));
        break;
      case Then::Nothing:
        Sleep(500);  // time for a close to happen, were there one
        EXPECT_TRUE(IsWindow(w)) << "the dialog ended";
        break;
    }
  }
}

}  // namespace
