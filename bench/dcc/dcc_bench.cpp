// dcc_bench [MiB...]: moves a file between two engines on loopback and the same
// bytes through a plain TCP copy (socat); prints both throughputs, the
// lock-step bound (one 8192-byte block per measured round trip) and the
// engines' peak memory for each size (64 and 512 MiB by default).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "dcc/chat_host.h"
#include "dcc/dialog_runner.h"
#include "filecourier/dcc_engine.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string Windows(const fs::path& p) {
  std::string s = p.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

void MakeFile(const fs::path& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> chunk(1 << 20);
  unsigned x = 1;
  for (char& c : chunk) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
  for (std::uint64_t done = 0; done < bytes; done += chunk.size()) {
    chunk[0] = static_cast<char>(done >> 20);  // no two MiB alike
    out.write(chunk.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(chunk.size(), bytes - done)));
  }
}

bool SameFiles(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 20), q(1 << 20);
  for (;;) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), static_cast<std::size_t>(x.gcount())) != 0)
      return false;
    if (x.gcount() == 0) return true;
  }
}

// Child mode: one send and one receive in this process; prints the seconds of the transfer.
int RunEngines(const fs::path& source, const fs::path& folder) {
  ChatHost host;
  setenv("TARVO_OPEN_FILE_CHOICE", source.c_str(), 1);
  platform::headless::PauseTimers(true);
  RunningDialog sender("SEND bench " + std::to_string(host.Number()));
  if (!host.WaitForLines(2)) return 1;
  std::smatch m;
  const std::string offer = host.Lines()[1];
  if (!std::regex_search(offer, m, std::regex("DCC SEND (\\S+) (\\d+) (\\d+) (\\d+)"))) return 1;
  fs::create_directories(folder / "save");
  fs::create_directories(folder / "temp");
  const auto start = Clock::now();
  RunningDialog receiver("RECV " + m[1].str() + " bench 2130706433 " + m[3].str() + " " + m[4].str() + " " +
                         Windows(folder / "save") + " " + Windows(folder / "temp") + " " +
                         std::to_string(host.Number()) + " 1");
  if (!receiver.WaitForStop() || !sender.WaitForBoxes(1)) return 1;
  std::printf("%.6f\n", Seconds(start));
  return 0;
}

struct EngineRun {
  double seconds = 0;
  long peakKiB = 0;
  bool ok = false;
};

EngineRun RunEnginesInChild(const fs::path& source, const fs::path& folder) {
  EngineRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl("/proc/self/exe", "dcc_bench", "--engines", source.c_str(), folder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char text[64] = {};
  ssize_t got = read(out[0], text, sizeof text - 1);
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.ok = got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.seconds = std::atof(text);
  run.peakKiB = usage.ru_maxrss;
  return run;
}

// A socket bound to 127.0.0.1 and a port the system picks, with its address.
int BoundLoopbackSocket(sockaddr_in& a) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  a = sockaddr_in{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  return fd;
}

int FreePort() {
  sockaddr_in a;
  close(BoundLoopbackSocket(a));
  return ntohs(a.sin_port);
}

// The same bytes through socat, file to file.
double PlainCopySeconds(const fs::path& source, const fs::path& target) {
  const std::string port = std::to_string(FreePort());
  const std::string listen = "socat -u TCP-LISTEN:" + port + ",bind=127.0.0.1,reuseaddr OPEN:" + target.string() +
                             ",creat,trunc & sleep 0.3; ";
  const auto start = Clock::now();
  const std::string both = listen + "socat -u OPEN:" + source.string() + " TCP:127.0.0.1:" + port + "; wait";
  if (std::system(both.c_str()) != 0) return -1;
  return Seconds(start) - 0.3;
}

// Mean time of one 8192-byte block and its 4-byte acknowledgement on loopback.
double LockStepRoundTrip() {
  sockaddr_in a;
  int listening = BoundLoopbackSocket(a);
  listen(listening, 1);
  const int rounds = 20000;
  std::thread receiver([&] {
    int c = accept(listening, nullptr, nullptr);
    std::vector<char> block(8192);
    for (int i = 0; i < rounds; ++i) {
      for (std::size_t got = 0; got < block.size();) got += static_cast<std::size_t>(recv(c, block.data(), block.size() - got, 0));
      send(c, "ackk", 4, 0);
    }
    close(c);
  });
  int s = socket(AF_INET, SOCK_STREAM, 0);
  connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  std::vector<char> block(8192, 'x');
  char ack[4];
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    send(s, block.data(), block.size(), 0);
    for (std::size_t got = 0; got < 4;) got += static_cast<std::size_t>(recv(s, ack + got, 4 - got, 0));
  }
  const double each = Seconds(start) / rounds;
  receiver.join();
  close(s);
  close(listening);
  return each;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--engines") return RunEngines(argv[2], argv[3]);
  std::vector<std::uint64_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {64, 512};

  const fs::path work = fs::temp_directory_path() / ("tarvo-dcc-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  const double roundTrip = LockStepRoundTrip();
  const double bound = 8192.0 / roundTrip / (1 << 20);
  std::printf("lock-step round trip: %.1f us, bound %.1f MiB/s\n", roundTrip * 1e6, bound);
  std::printf("%8s %14s %14s %10s %12s\n", "MiB", "engines MiB/s", "socat MiB/s", "of bound", "peak KiB");
  int status = 0;
  for (std::uint64_t mib : sizes) {
    const fs::path source = work / ("source-" + std::to_string(mib) + ".bin");
    MakeFile(source, mib << 20);
    const fs::path folder = work / ("engines-" + std::to_string(mib));
    const EngineRun run = RunEnginesInChild(source, folder);
    const fs::path received = folder / "save" / source.filename();
    const bool same = run.ok && SameFiles(source, received);
    const double plain = PlainCopySeconds(source, work / "plain.bin");
    const double ours = static_cast<double>(mib) / run.seconds;
    std::printf("%8llu %14.1f %14.1f %9.2fx %12ld%s\n", static_cast<unsigned long long>(mib), ours,
                plain > 0 ? static_cast<double>(mib) / plain : 0.0, ours / bound, run.peakKiB,
                same ? "" : "  (the received file differs!)");
    if (!same) status = 1;
    fs::remove_all(folder);
    fs::remove(source);
    fs::remove(work / "plain.bin");
  }
  fs::remove_all(work);
  return status;
}
