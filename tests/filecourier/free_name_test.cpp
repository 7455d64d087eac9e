// Free names beside a file, on the real file system (natively and under Wine):
// taken by an exclusive create, the next number when one is taken, and a stem
// shortened by whole characters when the name would not fit 260 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "filecourier/free_name.h"
#include "support/scratch.h"

namespace {

using tarvo_test::ScratchFolder;

TEST(FreeName, TakesTheFirstNumberNoFileHas) {
  ScratchFolder folder;
  tarvo_test::WriteFile(folder.Join("notes (1).txt"), "taken");
  char out[kPathBytes];
  platform::File file = CreateFileBeside(folder.Join("notes.txt").c_str(), out);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(std::string(out), folder.Join("notes (2).txt"));
  EXPECT_EQ(tarvo_test::ReadFile(folder.Join("notes (1).txt")), "taken");
  ASSERT_TRUE(file.Write("x", 1));
  file.Close();
  EXPECT_EQ(tarvo_test::ReadFile(out), "x");
  // A dot that begins the name starts no extension.
  platform::File dotted = CreateFileBeside(folder.Join(".profile").c_str(), out);
  EXPECT_TRUE(dotted.IsOpen());
  EXPECT_EQ(std::string(out), folder.Join(".profile (1)"));
}

// Two-byte characters (code page 949) fill the name: the stem loses whole
// characters, never half of one.
TEST(FreeName, AStemTooLongIsShortenedByWholeCharacters) {
  ScratchFolder folder;
  // Folders take most of the path, so that the name (about 50 characters)
  // also fits the host's file names under Wine, which are UTF-8.
  std::string prefix = folder.Path() + "\\";
  while (prefix.size() < 259 - 110) prefix += std::string(std::min<std::size_t>(60, 259 - 110 - prefix.size()), 'd') + "\\";
  const std::string ga = "\xB0\xA1";  // 가
  std::string stem;
  while (prefix.size() + stem.size() + ga.size() + 4 <= 259) stem += ga;
  if (prefix.size() + stem.size() + 4 < 259) stem += "a";  // the longest name that fits, odd or even
  const std::string path = prefix + stem + ".bin";
  ASSERT_EQ(path.size(), 259u);
  tarvo_test::WriteFile(path, "found");
  for (const char* number : {" (1)", " (2)"}) {
    SCOPED_TRACE(number);
    char out[kPathBytes];
    platform::File file = CreateFileBeside(path.c_str(), out);
    ASSERT_TRUE(file.IsOpen());
    const std::string made = out;
    EXPECT_LE(made.size(), 259u);
    ASSERT_GT(made.size(), prefix.size() + 8);
    EXPECT_EQ(made.substr(made.size() - 8), std::string(number) + ".bin");
    const std::string kept = made.substr(prefix.size(), made.size() - prefix.size() - 8);
    EXPECT_EQ(stem.compare(0, kept.size(), kept), 0) << "the stem's first bytes are kept";
    EXPECT_EQ(kept.size() % 2, 0u) << "whole characters only";
    EXPECT_GT(kept.size() + ga.size() + prefix.size() + 8, 259u) << "no more is cut than needed";
  }
  EXPECT_EQ(tarvo_test::ReadFile(path), "found");
}

// Twenty threads at once beside one file: twenty names, each file made once.
TEST(FreeName, CallsAtOnceNeverShareAName) {
  ScratchFolder folder;
  const std::string path = folder.Join("same.bin");
  tarvo_test::WriteFile(path, "foreign");
  constexpr int kCalls = 20;
  std::vector<std::string> names(kCalls);
  std::vector<platform::File> files(kCalls);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kCalls; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kCalls) std::this_thread::yield();
      char out[kPathBytes];
      files[i] = CreateFileBeside(path.c_str(), out);
      names[i] = out;
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::string> distinct;
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_TRUE(files[i].IsOpen()) << i;
    distinct.insert(names[i]);
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kCalls));
  for (int n = 1; n <= kCalls; ++n) EXPECT_TRUE(distinct.count(folder.Join("same (" + std::to_string(n) + ").bin")));
  EXPECT_EQ(tarvo_test::ReadFile(path), "foreign");
}

}  // namespace
