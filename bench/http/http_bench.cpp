// http_bench <address> <folder>: downloads one address in file mode with the
// engine and prints the seconds the transfer took and the size of the file.
// The transfer is started as DownloadNow starts it, but its end is watched
// every millisecond, so that DownloadNow's one-second poll does not blur the figure.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/fs.h"
#include "update/retrieval/http_downloader.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: http_bench <address> <folder>\n");
    return 2;
  }
  HttpDownloader downloader;
  downloader.SetFolder(std::string(argv[2]) + "\\");
  auto start = std::chrono::steady_clock::now();
  downloader.AddUrl(argv[1], 1);
  downloader.StartNext();
  while (downloader.m_pThread.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string path = downloader.PopFinished();
  if (path.empty()) {
    std::fprintf(stderr, "http_bench: the download failed\n");
    return 1;
  }
  platform::File file = platform::File::OpenRead(path, platform::File::Share::All);
  std::printf("%.3f %lld\n", seconds, static_cast<long long>(file.Size()));
  return 0;
}
