// http_bench <address> <folder>: downloads one address in file mode with the
// engine and prints the seconds the transfer took and the size of the file.
// The transfer is started as DownloadNow starts it; its end is taken from the
// transfer's own "FinishJob" trace, so that neither DownloadNow's one-second
// poll nor a busy poll of this program blurs the figure.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/fs.h"
#include "update/common/trace.h"
#include "update/retrieval/http_downloader.h"

namespace {

using Clock = std::chrono::steady_clock;
std::atomic<Clock::rep> g_finished{0};

void SeeTrace(const std::string& text) {
  if (text == "FinishJob\n") g_finished.store(Clock::now().time_since_epoch().count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: http_bench <address> <folder>\n");
    return 2;
  }
  SetTraceSink(SeeTrace);
  HttpDownloader downloader;
  downloader.SetFolder(std::string(argv[2]) + "\\");
  auto start = Clock::now();
  downloader.AddUrl(argv[1], 1);
  downloader.StartNext();
  while (downloader.m_pThread.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  SetTraceSink(nullptr);
  std::string path = downloader.PopFinished();
  if (path.empty()) {
    std::fprintf(stderr, "http_bench: the download failed\n");
    return 1;
  }
  double seconds = std::chrono::duration<double>(Clock::duration(g_finished.load()) - start.time_since_epoch()).count();
  platform::File file = platform::File::OpenRead(path, platform::File::Share::All);
  std::printf("%.3f %lld\n", seconds, static_cast<long long>(file.Size()));
  return 0;
}
