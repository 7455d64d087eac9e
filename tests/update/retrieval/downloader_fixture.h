#pragma once
// File transfers of the download engine against the test server, into a
// scratch download folder.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/fault_injection.h"
#include "support/scratch.h"
#include "support/test_server.h"
#include "update/retrieval/http_downloader.h"

namespace tarvo_test {

// The server's body pattern: byte i is i % 251.
inline std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

class DownloaderTest : public testing::Test {
 protected:
  void SetUp() override {
    if (TestServer::Get().Port() == 0) GTEST_SKIP() << "no test server (run through ctest)";
  }
  void TearDown() override { platform::ResetFileFaults(); }

  std::string Url(const std::string& path) const { return TestServer::Get().Url(path); }
  // The download folder, with the trailing backslash the engine expects.
  std::string Folder() const { return scratch_.Join("dl") + "\\"; }

  // One file transfer; its result is in result_.
  void Transfer(HttpDownloader& downloader, const std::string& url) { result_ = downloader.Download(url); }

  ScratchFolder scratch_;
  DownloadResult result_;
};

}  // namespace tarvo_test
