// What the POSIX half does where Windows has its shell: programs found on PATH
// (a shell script here), detached starts that leave no zombie, and xdg-open
// for anything that is not a program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/scratch.h"

namespace {

using tarvo_test::ReadFile;
using tarvo_test::ScopedEnv;
using tarvo_test::ScratchFolder;

std::optional<std::string> AwaitMarker(const std::string& path) {
  for (int i = 0; i < 600; ++i) {
    if (auto text = ReadFile(path)) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// A script that writes its arguments, one per line, to `marker`.
void WriteScript(const std::string& path, const std::string& marker) {
  std::string native = tarvo_test::ToNative(marker).string();
  tarvo_test::WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + native + ".part'\nmv '" + native +
                                  ".part' '" + native + "'\n");
  chmod(tarvo_test::ToNative(path).c_str(), 0755);
}

std::string PathWith(const ScratchFolder& folder) {
  return tarvo_test::ToNative(folder.Path()).string() + ":/usr/bin:/bin";
}

TEST(PosixStart, ScriptOnPathStartsDetachedWithoutZombie) {
  ScratchFolder bin;
  ScratchFolder scratch;
  std::string marker = scratch.Join("marker");
  WriteScript(bin.Join("tarvo-regsvr"), marker);
  ScopedEnv path("PATH", PathWith(bin).c_str());

  ASSERT_TRUE(platform::StartHiddenProgram("tarvo-regsvr", "/s \\tmp\\x.dll"));
  // The program is no child of ours: nothing is left to reap.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(AwaitMarker(marker).value_or("(none)"), "/s\n\\tmp\\x.dll\n");
}

TEST(PosixShell, XdgOpenTakesWhatIsNoProgram) {
  ScratchFolder bin;
  ScratchFolder scratch;
  tarvo_test::WriteFile(scratch.Join("received.txt"), "text");
  std::string program = scratch.Join("tool.sh");
  WriteScript(program, scratch.Join("tool-marker"));

  {
    // Without xdg-open, a file that is no program opens nowhere.
    ScopedEnv path("PATH", PathWith(bin).c_str());
    EXPECT_FALSE(platform::OpenWithShell(scratch.Join("received.txt"), ""));
    EXPECT_TRUE(platform::OpenWithShell(program, "tarvo \"two words\""));
    EXPECT_EQ(AwaitMarker(scratch.Join("tool-marker")).value_or("(none)"), "tarvo\ntwo words\n");
  }

  // The desktop's opener cannot run here; a script stands in for xdg-open.
  struct Case {
    std::string path;
    const char* marker;
  };
  const Case cases[] = {{scratch.Join("received.txt"), "file-marker"}, {scratch.Path(), "folder-marker"}};
  for (const Case& c : cases) {
    WriteScript(bin.Join("xdg-open"), scratch.Join(c.marker));
    ScopedEnv path("PATH", PathWith(bin).c_str());
    ASSERT_TRUE(platform::OpenWithShell(c.path, "ignored", "open")) << c.path;
    EXPECT_EQ(AwaitMarker(scratch.Join(c.marker)).value_or("(none)"),
              tarvo_test::ToNative(c.path).string() + "\n");
  }
}

}  // namespace
