/*
 * Starts a small marker program through the platform layer and checks which words reached it. Each
 * start passes the marker file's quoted path as the first parameter and the words under test after
 * it; the program leaves those words, one per line, in that file. The tests poll for the file
 * rather than expect it as soon as the call returns. Targets that name no program must give false.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/fs.h"
#include "support/scratch.h"

namespace {

using tarvo_test::ReadFile;
using tarvo_test::ScratchFolder;

// The marker program lies beside this test program (the build puts it there).
std::string MarkerProgram() {
  // Adding 1 keeps the backslash, so "C:\t\test.exe" yields "C:\t\"; with no backslash npos + 1
  // wraps to 0 and the bare name is left.
  std::string exe = platform::ExecutablePath();
  return exe.substr(0, exe.find_last_of('\\') + 1) + TARVO_MARKER_PROGRAM;
}

// Waits, within a generous bound, for the started program's marker file.
std::optional<std::string> AwaitMarker(const std::string& path) {
  // 600 tries 50 ms apart give about 30 seconds; after that callers compare "(none)".
  for (int i = 0; i < 600; ++i) {
    if (auto text = ReadFile(path)) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// The marker program is no part of the programs: it takes the system's own path.
std::string Quoted(const std::string& path) { return "\"" + tarvo_test::ToNative(path).string() + "\""; }

TEST(StartHiddenProgram, ByNameGetsTheParametersAsWords) {
  struct Case {
    const char* parameters;
    const char* words;  // one per line, as the program got them
  };
  const Case cases[] = {
      {"/s C:\\Program Files\\x.dll", "/s\nC:\\Program\nFiles\\x.dll\n"},
      {"/u /s \"C:\\Program Files\\x.dll\"", "/u\n/s\nC:\\Program Files\\x.dll\n"},
      {"", ""},
      {"  spaced\tout  ", "spaced\nout\n"},
      {"a\\\"b \"c\\\\\" d\\\\e", "a\"b\nc\\\nd\\\\e\n"},
      {"한글 인자", "한글\n인자\n"},
  };
  ScratchFolder scratch;
  int n = 0;
  for (const Case& c : cases) {
    // A fresh name for each case, or the wait would take the previous case's file.
    std::string marker = scratch.Join("marker" + std::to_string(++n));
    std::string parameters = Quoted(marker) + " " + c.parameters;
    ASSERT_TRUE(platform::StartHiddenProgram("tarvo_marker", parameters)) << c.parameters;
    EXPECT_EQ(AwaitMarker(marker).value_or("(none)"), c.words) << c.parameters;
  }
}

TEST(StartHiddenProgram, ByPathAndMissing) {
  ScratchFolder scratch;
  std::string marker = scratch.Join("by-path");
  ASSERT_TRUE(platform::StartHiddenProgram(MarkerProgram(), Quoted(marker) + " /s lib.dll"));
  EXPECT_EQ(AwaitMarker(marker).value_or("(none)"), "/s\nlib.dll\n");
  EXPECT_FALSE(platform::StartHiddenProgram("tarvo-no-such-program", "/s x"));
  EXPECT_FALSE(platform::StartHiddenProgram(scratch.Join("missing.exe"), ""));
  EXPECT_FALSE(platform::StartHiddenProgram("", ""));
}

TEST(OpenWithShell, StartsAProgramWithItsParameters) {
  ScratchFolder scratch;
  const char* verbs[] = {"", "open"};
  for (const char* verb : verbs) {
    std::string marker = scratch.Join(std::string("shell-") + (*verb ? verb : "default"));
    ASSERT_TRUE(platform::OpenWithShell(MarkerProgram(), Quoted(marker) + " tarvo", verb)) << verb;
    EXPECT_EQ(AwaitMarker(marker).value_or("(none)"), "tarvo\n") << verb;
  }
  EXPECT_FALSE(platform::OpenWithShell(scratch.Join("missing.exe"), "tarvo"));
  EXPECT_FALSE(platform::OpenWithShell("", ""));
}

}  // namespace
