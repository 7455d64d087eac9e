// The chat host's side of the link, as a program of its own: a window that
// takes every WM_COPYDATA and logs it, so that a test can see what crossed from
// another process.
//
//   filecourier_host_program <log file>
//
// The log's first line is "ready <window>"; then one line per message:
// "<dwData> <cbData> <wParam> <data as hex>". The program ends on WM_CLOSE.
#include <cstdio>

#include "win32/windows_support.h"

namespace {

FILE* g_log = nullptr;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA: {
      const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      std::fprintf(g_log, "%lu %lu %lu ", static_cast<unsigned long>(data->dwData),
                   static_cast<unsigned long>(data->cbData), static_cast<unsigned long>(wParam));
      const unsigned char* bytes = static_cast<const unsigned char*>(data->lpData);
      for (DWORD i = 0; i < data->cbData; ++i) std::fprintf(g_log, "%02x", bytes[i]);
      std::fprintf(g_log, "\n");
      std::fflush(g_log);  // logged before the sender's SendMessage returns
      return 1;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  g_log = std::fopen(argv[1], "w");
  if (!g_log) return 1;
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = HostProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "TarvoTestChatHost";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "TarvoTestChatHost", "test chat host", WS_OVERLAPPED, 0, 0, 10, 10,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!window) return 1;
  std::fprintf(g_log, "ready %lu\n", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window)));
  std::fflush(g_log);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  std::fclose(g_log);
  return 0;
}
