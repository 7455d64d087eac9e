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

TEST_F(ProgramTest, EndsWithCodeZeroWithoutAWindowForAnUnusableLine) {
  for (const char* arguments : {"", "HELLO", "RECV too few items"}) {
    Program program(arguments);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.WaitForExit(), 0) << arguments;
  }
}

}  // namespace
