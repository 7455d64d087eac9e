// courier_driver: runs the real FileCourier.exe under Wine for tools/bench-dcc.sh
// and plays its user and its chat host.
//
//   courier_driver send PROGRAM FILE
//       starts PROGRAM as a send with this program's window as its chat host,
//       picks FILE in its file dialog, prints "port N" once the offer is out,
//       then, when the dialog says the send is done, "peak_kib N" (the
//       program's peak working set)
//   courier_driver receive PROGRAM FINAL SIZE ARGUMENTS...
//       starts PROGRAM with the RECV ARGUMENTS (name to save-folder and
//       temporary folder; this program's window as the host, no automatic
//       start), presses
//       its receive button and prints the seconds from the press until FINAL
//       (the save folder's file) holds SIZE bytes, then "peak_kib N"
// Each ends the program it started and exits 0 only when the transfer
// completed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/process_windows.h"
#include "win32/windows_support.h"
// After windows.h, which it needs.
#include <psapi.h>

namespace {

constexpr ULONG_PTR kHostLineTag = 1924;
constexpr DWORD kHostLineBytes = 512;
constexpr int kStatusField = 1321;
constexpr int kReceiveButton = 1;
const char kDoneStatus[] = "파일 전송을 모두 마쳤습니다.";
const char kDisconnectedStatus[] = "상대방과의 접속이 끊겼습니다.";

std::string g_offer;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data->dwData == kHostLineTag && data->cbData == kHostLineBytes) {
      const char* text = static_cast<const char*>(data->lpData);
      const std::string line(text, strnlen(text, kHostLineBytes));
      if (line.find("DCC SEND ") != std::string::npos) g_offer = line;
    }
    return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

std::string TextOf(HWND window) {
  char text[512] = {};
  SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

bool IsTransferDialog(HWND window) { return GetDlgItem(window, kStatusField) != nullptr; }
bool IsFileChooser(HWND window) {
  return !IsTransferDialog(window) && (GetDlgItem(window, 0x47C) != nullptr || GetDlgItem(window, 0x480) != nullptr);
}

// Waits up to a minute, keeping this program's own window answering.
HWND WaitForWindow(DWORD process, bool transferDialog) {
  for (int i = 0; i < 6000; ++i) {
    HWND found = tarvo_test::FindProcessDialog(process, transferDialog ? IsTransferDialog : IsFileChooser);
    if (found) return found;
    Pump();
    Sleep(10);
  }
  return nullptr;
}

class Program : public tarvo_test::ChildProcess {
 public:
  Program(const char* program, const std::string& arguments) : ChildProcess(program, arguments) {}
  long PeakKib() const {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(Handle(), &counters, sizeof counters)) return -1;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
  }
};

// This program's window, which takes the program's lines as a chat host would.
HWND MakeHostWindow() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = HostProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "TarvoBenchChatHost";
  RegisterClassA(&windowClass);
  HWND host = CreateWindowExA(0, windowClass.lpszClassName, "bench chat host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                              nullptr, windowClass.hInstance, nullptr);
  return host;
}

std::string HostNumber(HWND host) { return std::to_string(static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(host))); }

int Send(const char* program, const char* file) {
  HWND host = MakeHostWindow();
  if (!host) return 1;
  Program courier(program, "SEND bench " + HostNumber(host));
  if (!courier.Started()) return 1;
  HWND chooser = WaitForWindow(courier.Id(), false);
  if (!chooser) {
    std::fprintf(stderr, "courier_driver: no file dialog\n");
    return 1;
  }
  HWND name = GetDlgItem(chooser, 0x47C);  // cmb13, Explorer style
  if (!name) name = GetDlgItem(chooser, 0x480);  // edt1
  SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file));
  PostMessageA(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(chooser, IDOK)));
  HWND dialog = WaitForWindow(courier.Id(), true);
  for (int i = 0; dialog && g_offer.empty() && i < 6000; ++i) {
    Pump();
    Sleep(10);
  }
  // "DCC SEND name address port size"
  unsigned long address = 0, port = 0;
  const std::size_t at = g_offer.find("DCC SEND ");
  if (at == std::string::npos || std::sscanf(g_offer.c_str() + at, "DCC SEND %*s %lu %lu", &address, &port) != 2) {
    std::fprintf(stderr, "courier_driver: no offer\n");
    return 1;
  }
  std::printf("port %lu\n", port);
  std::fflush(stdout);
  // A long send over a slow link: up to ten minutes. The receiver times the
  // send; this only looks for its end, seldom, to leave the wineserver alone.
  std::string status;
  for (int i = 0; i < 6000 && courier.Running(); ++i) {
    status = TextOf(GetDlgItem(dialog, kStatusField));
    if (status == kDoneStatus || status == kDisconnectedStatus) break;
    Pump();
    Sleep(100);
  }
  if (status != kDoneStatus) {
    std::fprintf(stderr, "courier_driver: the send did not complete\n");
    return 1;
  }
  std::printf("peak_kib %ld\n", courier.PeakKib());
  return 0;
}

bool Holds(const char* path, unsigned long long size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  return ((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) == size;
}

int Receive(const char* program, const char* finalPath, const char* size, int argc, char** argv) {
  std::string arguments = "RECV";
  for (int i = 0; i < argc; ++i) arguments += std::string(" ") + argv[i];
  HWND host = MakeHostWindow();
  if (!host) return 1;
  arguments += " " + HostNumber(host);
  const unsigned long long bytes = std::strtoull(size, nullptr, 10);
  Program courier(program, arguments);
  if (!courier.Started()) return 1;
  HWND dialog = WaitForWindow(courier.Id(), true);
  if (!dialog) {
    std::fprintf(stderr, "courier_driver: no transfer dialog\n");
    return 1;
  }
  const std::string path = finalPath;
  const std::string folder = path.substr(0, path.find_last_of('\\'));
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kReceiveButton, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, kReceiveButton)));
  // The file appears in the save folder by a rename at the end: woken by the
  // folder's change, not by polling it (which would load the wineserver
  // that the transfer's own calls go through).
  const HANDLE change = FindFirstChangeNotificationA(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  if (change == INVALID_HANDLE_VALUE) return 1;
  bool done = false;
  for (int i = 0; i < 12000 && courier.Running(); ++i) {
    if (Holds(finalPath, bytes)) {
      done = true;
      break;
    }
    if (WaitForSingleObject(change, 50) == WAIT_OBJECT_0) {
      FindNextChangeNotification(change);
      continue;
    }
    Pump();
    if (TextOf(GetDlgItem(dialog, kStatusField)) == kDisconnectedStatus) break;
  }
  QueryPerformanceCounter(&now);
  FindCloseChangeNotification(change);
  if (!done) {
    std::fprintf(stderr, "courier_driver: the receive did not complete\n");
    return 1;
  }
  std::printf("%.6f\n", static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
  std::printf("peak_kib %ld\n", courier.PeakKib());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "send" && argc == 4) return Send(argv[2], argv[3]);
  if (mode == "receive" && argc > 5) return Receive(argv[2], argv[3], argv[4], argc - 5, argv + 5);
  std::fprintf(stderr,
               "usage: courier_driver send PROGRAM FILE\n"
               "       courier_driver receive PROGRAM FINAL SIZE ARGUMENTS...\n");
  return 2;
}
