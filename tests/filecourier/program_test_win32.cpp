// The real FileCourier.exe under Wine: how it ends. A receive line makes a
// dialog that waits for the user; the test finds that window in the other
// process and acts on it as the user would.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "filecourier/dialog_run.h"
#include "filecourier/test_host.h"
#include "filecourier/windows_paths.h"
#include "support/process_windows.h"
#include "support/scratch.h"
#include "win32/windows_support.h"

namespace {

class Program : public tarvo_test::ChildProcess {
 public:
  explicit Program(const std::string& arguments)
      : ChildProcess(tarvo_test::WindowsPathOf(TARVO_FILECOURIER_PROGRAM), arguments) {}

  // The program's visible dialog (bounded wait); null when none came.
  HWND WaitForDialog() {
    for (int i = 0; i < 400; ++i) {
      if (HWND found = tarvo_test::FindProcessDialog(Id(), [](HWND) { return true; })) return found;
      if (WaitForSingleObject(Handle(), 50) != WAIT_TIMEOUT) return nullptr;
    }
    return nullptr;
  }
  // The exit code (bounded wait); -1 while it still runs.
  long WaitForExit() {
    if (WaitForSingleObject(Handle(), 20000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(Handle(), &code);
    return static_cast<long>(code);
  }
};

class ProgramTest : public testing::Test {
 protected:
  std::string ReceiveLine() const { return tarvo_test::WaitingReceiveLine(save.Path(), temp.Path(), host.Handle()); }
  tarvo_test::ScratchFolder save;
  tarvo_test::ScratchFolder temp;
  tarvo_test::TestHost host;
};

enum class Ending { EscapeKey, CloseButtonClick, CloseButtonCommand };

TEST_F(ProgramTest, CloseButtonAndEscapeEndWithCodeTwo) {
  ASSERT_TRUE(host.Ready());
  for (Ending ending : {Ending::EscapeKey, Ending::CloseButtonClick, Ending::CloseButtonCommand}) {
    Program program(ReceiveLine());
    ASSERT_TRUE(program.Started());
    HWND dialog = program.WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    switch (ending) {
      case Ending::EscapeKey:
        // Through the program's own loop, whose dialog manager turns it into button 2.
        PostMessageA(GetDlgItem(dialog, 2), WM_KEYDOWN, VK_ESCAPE, 0);
        break;
      case Ending::CloseButtonClick:
        SendMessageA(GetDlgItem(dialog, 2), BM_CLICK, 0, 0);
        break;
      case Ending::CloseButtonCommand:
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), 0);
        break;
    }
    EXPECT_EQ(program.WaitForExit(), 2) << static_cast<int>(ending);
  }
}

TEST_F(ProgramTest, TitleBarCloseDoesNothing) {
  ASSERT_TRUE(host.Ready());
  Program program(ReceiveLine());
  ASSERT_TRUE(program.Started());
  HWND dialog = program.WaitForDialog();
  ASSERT_NE(dialog, nullptr);
  // Synchronous: once it returns, the close has been handled.
  SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  SendMessageA(dialog, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_TRUE(program.Running());
  SendMessageA(GetDlgItem(dialog, 2), BM_CLICK, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 2);
}

// Each unusable line shows one box that says why, owned by no dialog, and
// the program ends with code 0 once it is closed.
TEST_F(ProgramTest, AnUnusableLineGivesOneBoxThatSaysWhy) {
  ASSERT_TRUE(host.Ready());
  const std::string hostNumber = std::to_string(host.Handle());
  const std::string tail = " 2 3 " + save.Path() + " " + temp.Path() + " " + hostNumber;
  struct Case {
    std::string arguments;
    std::string box;
  } cases[] = {
      {"", "파일 전송 명령이 없습니다.\r\n켈보라 메인 프로그램에서 시작하시기 바랍니다."},
      {"RECV " + std::string(600, 'a') + " n 1" + tail, "파일 전송 명령이 너무 깁니다."},
      {"HELLO", "알 수 없는 파일 전송 명령입니다."},
      {"RECV too few items", "파일 전송 명령의 항목이 모자랍니다."},
      {"RECV " + std::string(250, 'a') + ".bin n 1" + tail, "받으려는 파일의 이름이나 폴더 경로가 너무 깁니다."},
      {"RECV f.bin n 1 2 18446744073709551615 s t " + hostNumber,
       "받으려는 파일의 크기가 올바르지 않습니다.\r\n(18446744073709551615)"},
      {"RECV f.bin n 1 2 -1 s t " + hostNumber, "받으려는 파일의 크기가 올바르지 않습니다.\r\n(-1)"},
      {"RECV f.bin n 1 2 +20000 s t " + hostNumber, "받으려는 파일의 크기가 올바르지 않습니다.\r\n(+20000)"},
      {"RECV f.bin n 1 2 12ab s t " + hostNumber, "받으려는 파일의 크기가 올바르지 않습니다.\r\n(12ab)"},
      {"RECV f.bin n 6425673729 2 3 s t " + hostNumber, "상대방의 주소가 올바르지 않습니다.\r\n(6425673729)"},
      {"RECV f.bin n 1 70536 3 s t " + hostNumber, "상대방의 포트 번호가 올바르지 않습니다.\r\n(70536)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.substr(0, 80));
    Program program(c.arguments);
    ASSERT_TRUE(program.Started());
    HWND box = program.WaitForDialog();
    ASSERT_NE(box, nullptr);
    char caption[128] = {}, text[512] = {};
    GetWindowTextA(box, caption, sizeof caption);
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    EXPECT_STREQ(caption, "Kelvora File Send");
    EXPECT_EQ(std::string(text), c.box);
    EXPECT_EQ(GetDlgItem(box, 1321), nullptr);  // a box, not the transfer dialog
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(program.WaitForExit(), 0);
  }
}

}  // namespace
