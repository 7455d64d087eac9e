// Two FileCourier.exe processes move a file end to end under Wine. This
// program plays the chat host: a window of its own takes the sender's
// WM_COPYDATA lines and starts the receiver with the matching RECV line. The
// file to send is chosen in the sender's real file-open dialog.
#include "win32/windows_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "filecourier/continuing_sender.h"
#include "filecourier/found_files.h"
#include "filecourier/raw_peer.h"
#include "support/process_windows.h"
#include "support/scratch.h"

namespace {

constexpr ULONG_PTR kHostLineTag = 1924;
constexpr DWORD kHostLineBytes = 512;
const char kChooserTitle[] = "켈보라 1:1 파일 전송";

std::vector<std::string> g_lines;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data->dwData == kHostLineTag && data->cbData == kHostLineBytes) {
      const char* text = static_cast<const char*>(data->lpData);
      g_lines.emplace_back(text, strnlen(text, kHostLineBytes));
    }
    return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Messages keep flowing while the test waits: the sender's lines are sent to
// this thread's window synchronously.
bool PumpUntil(const std::function<bool()>& condition, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

std::string FileCourierPath() {
  std::string path = "Z:" FILECOURIER_EXE;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

class Program : public tarvo_test::ChildProcess {
 public:
  explicit Program(const std::string& arguments) : ChildProcess(FileCourierPath(), arguments) {}
  // The exit code, or 259 (still active) after the limit.
  DWORD WaitForExit(int seconds) {
    PumpUntil([&] { return WaitForSingleObject(Handle(), 0) == WAIT_OBJECT_0; }, seconds);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(Handle(), &code);
    return code;
  }
};

// A visible dialog of the process that the test accepts, waited for.
HWND FindDialog(const Program& program, const std::function<bool(HWND)>& match, int seconds = 30) {
  HWND found = nullptr;
  PumpUntil(
      [&] {
        found = tarvo_test::FindProcessDialog(program.Id(), match);
        return found != nullptr;
      },
      seconds);
  return found;
}

// WM_GETTEXT, which the system carries across processes (GetWindowTextA
// does not read another process's controls).
std::string TextOf(HWND window) {
  char text[512] = {};
  SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

bool IsTransferDialog(HWND window) { return GetDlgItem(window, 1321) != nullptr; }
bool IsFileChooser(HWND window) { return !IsTransferDialog(window) && TextOf(window) == kChooserTitle; }

// The file name box of the open dialog: the combo box of the Explorer style,
// or the edit of the old style.
HWND FileNameBox(HWND chooser) {
  HWND box = GetDlgItem(chooser, 0x47C);  // cmb13
  return box ? box : GetDlgItem(chooser, 0x480);  // edt1
}

// Puts the path into the file name box, as a paste would, and presses Open.
bool ChooseInDialog(HWND chooser, const std::string& path) {
  HWND box = FileNameBox(chooser);
  if (!box) return false;
  SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  if (TextOf(box) != path) {
    ADD_FAILURE() << "put [" << path << "], the box holds [" << TextOf(box) << "]";
    return false;
  }
  PostMessageA(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(chooser, IDOK)));
  return true;
}

void PressButton(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    WNDCLASSA cls = {};
    cls.lpfnWndProc = HostProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "TarvoTestChatHost";
    RegisterClassA(&cls);
    host_ = CreateWindowExA(0, cls.lpszClassName, "chat host", 0, 0, 0, 0, 0, nullptr, nullptr, cls.hInstance, nullptr);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override { DestroyWindow(host_); }
  std::string HostHandle() const { return std::to_string(reinterpret_cast<UINT_PTR>(host_)); }
  HWND host_ = nullptr;
};

// The sender offers whatever its host name resolves to; the receiver is given
// 127.0.0.1 in its place, so the case runs wherever the name resolves at all.
TEST_F(EndToEnd, AFileMovesFromOneCopyToAnother) {
  tarvo_test::ScratchFolder scratch;
  const std::string source = scratch.Join("my report.bin");
  std::string bytes;
  for (int i = 0; i < 3 * 8192 + 1234; ++i) bytes.push_back(static_cast<char>((i * 131 + i / 7) & 0xFF));
  tarvo_test::WriteFile(source, bytes);
  const std::string save = scratch.Join("save"), temp = scratch.Join("temp");
  tarvo_test::WriteFile(save + "\\keep", "");
  tarvo_test::WriteFile(temp + "\\keep", "");

  Program sender("SEND @bob " + HostHandle());
  ASSERT_TRUE(sender.Started());
  HWND chooser = FindDialog(sender, IsFileChooser);
  ASSERT_NE(chooser, nullptr) << "no file-open dialog";
  ASSERT_TRUE(ChooseInDialog(chooser, source));

  ASSERT_TRUE(PumpUntil([] { return g_lines.size() >= 2; }, 30)) << "the offer lines did not come";
  EXPECT_EQ(g_lines[0].rfind("NOTICE bob :DCC SEND my_report.bin (", 0), 0u) << g_lines[0];
  std::smatch offer;
  const std::regex form("^PRIVMSG bob :\x01" "DCC SEND (\\S+) (\\d+) (\\d+) (\\d+)\x01\r\n$");
  ASSERT_TRUE(std::regex_match(g_lines[1], offer, form)) << g_lines[1];
  EXPECT_EQ(offer[1].str(), "my_report.bin");
  EXPECT_EQ(offer[4].str(), std::to_string(bytes.size()));
  HWND sendDialog = FindDialog(sender, IsTransferDialog);
  ASSERT_NE(sendDialog, nullptr);
  EXPECT_EQ(TextOf(sendDialog), "my_report.bin");

  // Tests reach only loopback: the offer's own address stands aside for 127.0.0.1.
  Program receiver("RECV " + offer[1].str() + " @alice 2130706433 " + offer[3].str() + " " + offer[4].str() + " " +
                   save + " " + temp + " " + HostHandle() + " 1");
  ASSERT_TRUE(receiver.Started());
  const std::string received = save + "\\my_report.bin";
  ASSERT_TRUE(PumpUntil([&] { return tarvo_test::ReadFile(received).value_or("") == bytes; }, 60));

  HWND box = FindDialog(sender, [](HWND w) { return !IsTransferDialog(w) && TextOf(w) == kChooserTitle; });
  ASSERT_NE(box, nullptr) << "no completion box";
  PressButton(box, IDOK);
  HWND receiveDialog = FindDialog(receiver, IsTransferDialog);
  ASSERT_NE(receiveDialog, nullptr);
  EXPECT_EQ(TextOf(GetDlgItem(receiveDialog, 1321)), "파일 전송을 모두 마쳤습니다.");
  EXPECT_EQ(TextOf(GetDlgItem(sendDialog, 1321)), "파일 전송을 모두 마쳤습니다.");
  PressButton(receiveDialog, 2);
  PressButton(sendDialog, 2);
  EXPECT_EQ(receiver.WaitForExit(30), 2u);
  EXPECT_EQ(sender.WaitForExit(30), 2u);
  EXPECT_EQ(g_lines.size(), 2u);  // a receive sends the host nothing
}

// The program receives from a peer that streams from 0, beside a file in
// which only a jump fits (the offer's first block, other bytes, then its
// second block): the offer is saved, and the file found stays as it was.
TEST_F(EndToEnd, AFileInWhichOnlyAJumpFitsIsLeftAloneByAStreamFromZero) {
  tarvo_test::ScratchFolder scratch;
  const std::string bytes = tarvo_test::Pattern(6 * 8192 + 777, 1);
  const std::string found = *tarvo_test::FoundFile(tarvo_test::Found::JumpOnly, bytes);
  const std::string save = scratch.Join("save"), temp = scratch.Join("temp");
  tarvo_test::WriteFile(save + "\\keep", "");
  tarvo_test::WriteFile(temp + "\\data.bin", found);
  tarvo_test::ContinuingSender peer(bytes, 0);
  Program receiver("RECV data.bin @alice 2130706433 " + std::to_string(peer.Port()) + " " +
                   std::to_string(bytes.size()) + " " + save + " " + temp + " " + HostHandle() + " 1");
  ASSERT_TRUE(receiver.Started());
  ASSERT_TRUE(PumpUntil([&] { return tarvo_test::ReadFile(save + "\\data.bin").value_or("") == bytes; }, 60));
  EXPECT_TRUE(peer.Completed());
  HWND receiveDialog = FindDialog(receiver, IsTransferDialog);
  ASSERT_NE(receiveDialog, nullptr);
  EXPECT_EQ(TextOf(GetDlgItem(receiveDialog, 1321)), "파일 전송을 모두 마쳤습니다.");
  EXPECT_EQ(tarvo_test::ReadFile(temp + "\\data.bin"), found);
  PressButton(receiveDialog, 2);
  EXPECT_EQ(receiver.WaitForExit(30), 2u);
  EXPECT_FALSE(tarvo_test::ReadFile(temp + "\\data (1).bin").has_value());
}

TEST_F(EndToEnd, ACancelledFileChoiceEndsWithCodeZero) {
  Program sender("SEND bob " + HostHandle());
  ASSERT_TRUE(sender.Started());
  HWND chooser = FindDialog(sender, IsFileChooser);
  ASSERT_NE(chooser, nullptr);
  PressButton(chooser, IDCANCEL);
  EXPECT_EQ(sender.WaitForExit(30), 0u);
  EXPECT_TRUE(g_lines.empty());
}

// The program killed (TerminateProcess, as kill -9) while it keeps a side
// file beside a found partial of repeated content: the side file outlives
// it, and the next receive of the name, saved whole, removes it.
// A receive of data.bin beside a found partial of zeros, from a peer the
// test plays.
struct SideFileCase {
  tarvo_test::ScratchFolder scratch;
  const std::string bytes = std::string(6 * 8192 + 777, '\0');
  const std::string found = *tarvo_test::FoundFile(tarvo_test::Found::ZerosPartial, bytes);
  const std::string save = scratch.Join("save"), temp = scratch.Join("temp");
  RawPeer peer;

  SideFileCase() {
    tarvo_test::WriteFile(save + "\\keep", "");
    tarvo_test::WriteFile(temp + "\\data.bin", found);
  }
  std::string Line(std::uint32_t port, const std::string& host) const {
    return "RECV data.bin @alice 2130706433 " + std::to_string(port) + " " + std::to_string(bytes.size()) + " " +
           save + " " + temp + " " + host + " 1";
  }
  // Holds the receive where it keeps a side file: the first block alone, as a
  // copy sends it, whose answer invites a jump, then bytes past the overlap,
  // which both readings still allow.
  void BringToASideFile() {
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(peer.SendBytes(bytes.substr(0, 8192)));
    std::uint32_t invitation = 0;
    ASSERT_TRUE(peer.ReceiveAck(invitation));
    ASSERT_EQ(invitation, found.size() - 8192);
    ASSERT_TRUE(peer.SendBytes(bytes.substr(8192, 2 * 8192)));
    for (std::uint32_t ack = 0; ack != invitation + 2 * 8192;) ASSERT_TRUE(peer.ReceiveAck(ack));
    ASSERT_TRUE(tarvo_test::Exists(temp + "\\data (1).bin"));
  }
};

TEST_F(EndToEnd, TheNextReceiveRemovesTheSideFileAKilledOneLeft) {
  SideFileCase k;
  const std::string &bytes = k.bytes, &found = k.found, &save = k.save, &temp = k.temp;
  {
    ASSERT_TRUE(k.peer.Listen());
    Program receiver(k.Line(k.peer.Port(), HostHandle()));
    ASSERT_TRUE(receiver.Started());
    ASSERT_NO_FATAL_FAILURE(k.BringToASideFile());
    receiver.Kill();
    k.peer.Close();
  }
  EXPECT_TRUE(tarvo_test::Exists(temp + "\\data (1).bin"));
  EXPECT_EQ(tarvo_test::ReadFile(temp + "\\data.bin"), found);

  tarvo_test::ContinuingSender sender(bytes, 0);
  Program receiver(k.Line(sender.Port(), HostHandle()));
  ASSERT_TRUE(receiver.Started());
  HWND receiveDialog = FindDialog(receiver, IsTransferDialog);
  ASSERT_NE(receiveDialog, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return TextOf(GetDlgItem(receiveDialog, 1321)) == "파일 전송을 모두 마쳤습니다."; }, 60));
  EXPECT_TRUE(sender.Completed());
  EXPECT_FALSE(tarvo_test::Exists(temp + "\\data (1).bin"));
  EXPECT_FALSE(tarvo_test::Exists(temp + "\\data.bin"));  // it was this offer's partial: it became the saved file
  PressButton(receiveDialog, 2);
  EXPECT_EQ(receiver.WaitForExit(30), 2u);
  EXPECT_EQ(tarvo_test::ReadFile(save + "\\data.bin"), bytes);
}

// The peer goes while the program keeps a side file: the side file is gone by
// the time the disconnection box is up, and stays gone whatever the user does
// with the box (the title bar's close here) before the program ends.
TEST_F(EndToEnd, ASideFileIsGoneBeforeTheDisconnectionBoxShows) {
  SideFileCase k;
  const std::string &found = k.found, &save = k.save, &temp = k.temp;
  ASSERT_TRUE(k.peer.Listen());
  Program receiver(k.Line(k.peer.Port(), HostHandle()));
  ASSERT_TRUE(receiver.Started());
  ASSERT_NO_FATAL_FAILURE(k.BringToASideFile());
  k.peer.Close();
  HWND box = FindDialog(receiver, [](HWND w) { return TextOf(w) == "Kelvora File Send"; });
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(tarvo_test::Exists(temp + "\\data (1).bin"));
  HWND receiveDialog = FindDialog(receiver, IsTransferDialog);
  ASSERT_NE(receiveDialog, nullptr);
  EXPECT_EQ(TextOf(GetDlgItem(receiveDialog, 1321)), "상대방과의 접속이 끊겼습니다.");
  SendMessageA(receiveDialog, WM_CLOSE, 0, 0);
  PressButton(box, IDOK);
  PressButton(receiveDialog, 2);
  EXPECT_EQ(receiver.WaitForExit(30), 2u);
  EXPECT_FALSE(tarvo_test::Exists(temp + "\\data (1).bin"));
  EXPECT_EQ(tarvo_test::ReadFile(temp + "\\data.bin"), found);
  EXPECT_FALSE(tarvo_test::Exists(save + "\\data.bin"));
}

// The box each unusable line shows is closed as a user would; then the
// program ends with code 0 and has told the host nothing.
TEST_F(EndToEnd, UnusableCommandLinesEndWithCodeZero) {
  const std::string host = HostHandle();
  const std::string lines[] = {
      "",
      "BOGUS",
      "RECV name nick 2130706433 1 10 C:\\ C:\\ 0 1",  // host window 0
      "RECV name nick 2130706433 1 10 C:\\ C:\\",      // eight items
      "SEND @@! " + host,                               // nothing left of the nick
      "SEND bob 0",
  };
  for (const std::string& line : lines) {
    Program program(line);
    ASSERT_TRUE(program.Started());
    HWND box = FindDialog(program, [](HWND w) { return TextOf(w) == "Kelvora File Send"; });
    ASSERT_NE(box, nullptr) << line;
    PressButton(box, IDOK);
    EXPECT_EQ(program.WaitForExit(30), 0u) << line;
  }
  EXPECT_TRUE(g_lines.empty());
}

}  // namespace
