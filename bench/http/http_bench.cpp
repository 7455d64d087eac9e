// http_bench <address> <folder>: downloads one address in file mode with the
// engine and prints the seconds the transfer took and the size of the file.
// Download runs the transfer on this thread and returns at its end, so the
// figure is the call's own.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/fs.h"
#include "update/retrieval/http_downloader.h"

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: http_bench <address> <folder>\n");
    return 2;
  }
  HttpDownloader downloader;
  downloader.SetFolder(std::string(argv[2]) + "\\");
  const auto start = Clock::now();
  const DownloadResult result = downloader.Download(argv[1]);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!result.Done()) {
    std::fprintf(stderr, "http_bench: the download failed: %s\n", result.outcome.c_str());
    return 1;
  }
  platform::File file = platform::File::OpenRead(result.path, platform::File::Share::All);
  std::printf("%.3f %lld\n", seconds, static_cast<long long>(file.Size()));
  return 0;
}
