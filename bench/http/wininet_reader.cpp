// wininet_reader <address> <file>: the plain WinINet reader the Win32 engine is
// measured against: InternetOpenUrlA, then InternetReadFileExA into 1 MiB
// pieces, each written with WriteFile. Prints the seconds and the bytes.
#include <windows.h>
#include <wininet.h>

#include <chrono>
#include <cstdio>
#include <vector>

// Times the whole job, from opening the session to closing the handles, so connecting and writing
// to disk count as well as reading. Exits 0 only when a read reports the end of the data after
// each piece was written in full.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wininet_reader <address> <file>\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  HINTERNET session = InternetOpenA("wininet_reader", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  HINTERNET request = session ? InternetOpenUrlA(session, argv[1], nullptr, 0,
                                                 INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)
                              : nullptr;
  HANDLE file = CreateFileA(argv[2], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (!request || file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "wininet_reader: cannot start\n");
    return 1;
  }
  std::vector<char> piece(1 << 20);
  unsigned long long total = 0;
  for (;;) {
    // Built anew for each piece because the read replaces dwBufferLength with the count it
    // delivered. Carried over, a short read of 1000 bytes would cap the next request at 1000.
    INTERNET_BUFFERSA buffers = {};
    buffers.dwStructSize = sizeof buffers;
    buffers.lpvBuffer = piece.data();
    buffers.dwBufferLength = static_cast<DWORD>(piece.size());
    if (!InternetReadFileExA(request, &buffers, IRF_ASYNC, 0)) return 1;
    // A read that succeeds with no bytes marks the end of the data.
    if (buffers.dwBufferLength == 0) break;
    DWORD written = 0;
    if (!WriteFile(file, piece.data(), buffers.dwBufferLength, &written, nullptr) || written != buffers.dwBufferLength) {
      return 1;
    }
    total += buffers.dwBufferLength;
  }
  // Closed before the clock is read, so the cost of closing is in the figure; the request goes
  // before the session it was opened from.
  CloseHandle(file);
  InternetCloseHandle(request);
  InternetCloseHandle(session);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f %llu\n", seconds, total);
  return 0;
}
