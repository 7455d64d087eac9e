// Two and more threads making the first expansion of the process at once (the
// download job and start-up do). A program of its own, so that nothing has
// expanded before.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "update/install/install_settings.h"
#include "update/install/placeholders.h"

namespace {

TEST(ExpandPlaceholders, FirstExpansionOnSeveralThreadsAtOnce) {
  const std::string text = "<WINDIR>|<WINSYSDIR>|<PROGRAMFILES>|<TARGETDIR>";
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  std::atomic<int> ready{0};
  std::vector<std::vector<std::string>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int r = 0; r < kRounds; ++r) results[t].push_back(ExpandPlaceholders(text, ""));
    });
  }
  for (auto& thread : threads) thread.join();

  const std::string exe = platform::ExecutablePath();
  const std::string expected = platform::WindowsFolder() + "|" + platform::SystemFolder() + "|" +
                               ProgramFilesFolder() + "|" + exe.substr(0, exe.rfind('\\'));
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(results[t].size(), static_cast<std::size_t>(kRounds));
    for (const std::string& result : results[t]) ASSERT_EQ(result, expected) << "thread " << t;
  }
}

}  // namespace
