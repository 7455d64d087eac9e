// dcc_bench: one side of a FileCourier transfer in a process of its own, so
// that tools/bench-dcc.sh can put the two sides on either end of a link (and
// in two network namespaces) and measure them.
//
//   dcc_bench send FILE WINDOW
//       offers FILE with a send window of WINDOW bytes (8192: lock-step; 0:
//       the program's own); prints "window N" and "port N" once the offer is
//       out, then, when the send is done, "peak_kib N", the process's peak
//       resident memory
//   dcc_bench receive ADDRESS PORT SIZE NAME FOLDER
//       receives the offer into FOLDER/save; prints the seconds from the start
//       of the receive to its end
//   dcc_bench acks ADDRESS PORT SIZE OUT
//       a receiver as other clients are: connects to the offer, writes each
//       read (up to 64 KiB) to OUT and acknowledges it at once; prints the
//       seconds from the connection to the last byte
//   dcc_bench stream FILE
//       offers nothing: listens on a port of its own (prints "port N"), and
//       sends FILE to the one connection as fast as the link takes it, reading
//       the acknowledgements on the side, until the last one names the size;
//       prints the seconds from the connection to the last acknowledgement
// Each exits 0 only when its side ended as a completed transfer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "filecourier/chat_host.h"
#include "filecourier/dcc_engine.h"
#include "filecourier/dialog_run.h"
#include "platform/headless.h"

namespace fs = std::filesystem;

namespace {

const char kSendDoneBox[] = "파일 전송이 완료되었습니다.";
const char kDoneStatus[] = "파일 전송을 모두 마쳤습니다.";

std::string Windows(const fs::path& p) {
  std::string s = p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

int Send(const char* file, const char* window) {
  ChatHost host;
  const std::uint32_t bytes = static_cast<std::uint32_t>(std::strtoul(window, nullptr, 10));
  SetSendWindow(bytes ? bytes : kSendWindow);
  setenv("TARVO_OPEN_FILE_CHOICE", file, 1);
  platform::headless::PauseTimers(true);  // no watchdog: a long run is not a stall
  tarvo_test::DialogRun sender("SEND bench " + std::to_string(host.Number()));
  if (!host.WaitForLines(2)) return 1;
  std::smatch m;
  const std::string offer = host.Lines()[1];
  if (!std::regex_search(offer, m, std::regex("DCC SEND \\S+ \\d+ (\\d+) \\d+"))) return 1;
  std::printf("window %u\nport %s\n", bytes ? std::max(bytes, kBlockSize) : kSendWindow, m[1].str().c_str());
  std::fflush(stdout);
  // Each wait gives up after a minute; a slow link may take longer.
  while (!sender.WaitForBoxes(1)) {
  }
  if (sender.Boxes()[0].text != kSendDoneBox) return 1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak_kib %ld\n", usage.ru_maxrss);
  return 0;
}

int Receive(const char* address, const char* port, const char* size, const char* name, const fs::path& folder) {
  ChatHost unused;  // a receive hands the host nothing
  platform::headless::PauseTimers(true);
  fs::create_directories(folder / "save");
  fs::create_directories(folder / "temp");
  const auto start = std::chrono::steady_clock::now();
  tarvo_test::DialogRun receiver(std::string("RECV ") + name + " bench " + std::to_string(ntohl(inet_addr(address))) + " " +
                         port + " " + size + " " + Windows(folder / "save") + " " + Windows(folder / "temp") + " " +
                         std::to_string(unused.Number()) + " 1");
  while (!receiver.WaitForStop()) {
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (receiver.Status() != kDoneStatus) return 1;
  std::printf("%.6f\n", seconds);
  return 0;
}

// A sender that never waits for an acknowledgement, as the plain stream does not.
int Stream(const char* file) {
  std::ifstream in(file, std::ios::binary);
  const std::uint64_t size = fs::file_size(file);
  const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  socklen_t length = sizeof any;
  if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      ::listen(listening, 1) != 0 || ::getsockname(listening, reinterpret_cast<sockaddr*>(&any), &length) != 0) {
    return 1;
  }
  std::printf("port %u\n", ntohs(any.sin_port));
  std::fflush(stdout);
  const int connection = ::accept(listening, nullptr, nullptr);
  if (connection < 0) return 1;
  const auto start = std::chrono::steady_clock::now();
  bool whole = false;
  std::thread acks([&] {
    unsigned char bytes[4096];
    std::uint32_t last = 0, filled = 0;
    unsigned char ack[4];
    for (;;) {
      const ssize_t got = ::recv(connection, bytes, sizeof bytes, 0);
      if (got <= 0) return;
      for (ssize_t i = 0; i < got; ++i) {
        ack[filled++] = bytes[i];
        if (filled < 4) continue;
        filled = 0;
        last = DecodeAck(ack);
        if (last == static_cast<std::uint32_t>(size)) {
          whole = true;
          return;
        }
      }
    }
  });
  std::vector<char> piece(1 << 20);
  for (std::uint64_t sent = 0; sent < size;) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    if (n == 0) break;
    for (std::size_t done = 0; done < n;) {
      const ssize_t put = ::send(connection, piece.data() + done, n - done, MSG_NOSIGNAL);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    sent += n;
  }
  acks.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(connection);
  ::close(listening);
  if (!whole) return 1;
  std::printf("%.6f\n", seconds);
  return 0;
}

// Up to 64 KiB a read, each acknowledged before the next read, as WeeChat
// and irssi do.
int Acks(const char* address, const char* port, const char* size, const char* out) {
  const std::uint64_t whole = std::strtoull(size, nullptr, 10);
  std::FILE* file = std::fopen(out, "wb");
  const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(std::strtoul(port, nullptr, 10)));
  peer.sin_addr.s_addr = inet_addr(address);
  if (!file || connection < 0 || ::connect(connection, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) return 1;
  const int one = 1;
  ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const auto start = std::chrono::steady_clock::now();
  std::vector<char> buffer(64 << 10);
  std::uint64_t got = 0;
  while (got < whole) {
    const ssize_t n = ::recv(connection, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), file) != static_cast<std::size_t>(n)) break;
    got += static_cast<std::uint64_t>(n);
    unsigned char ack[4];
    EncodeAck(got, ack);
    if (::send(connection, ack, sizeof ack, MSG_NOSIGNAL) != sizeof ack) break;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fclose(file);
  ::close(connection);
  if (got != whole) return 1;
  std::printf("%.6f\n", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "send" && argc == 4) return Send(argv[2], argv[3]);
  if (mode == "receive" && argc == 7) return Receive(argv[2], argv[3], argv[4], argv[5], argv[6]);
  if (mode == "stream" && argc == 3) return Stream(argv[2]);
  if (mode == "acks" && argc == 6) return Acks(argv[2], argv[3], argv[4], argv[5]);
  std::fprintf(stderr,
               "usage: dcc_bench send FILE WINDOW\n"
               "       dcc_bench receive ADDRESS PORT SIZE NAME FOLDER\n"
               "       dcc_bench acks ADDRESS PORT SIZE OUT\n"
               "       dcc_bench stream FILE\n");
  return 2;
}
