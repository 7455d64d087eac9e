// REGIST and UNREGIST rows on POSIX, where no regsvr32 exists: a small script
// of that name on PATH stands in for it and records the arguments it was given.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "runner_fixture.h"
#include "support/scratch.h"
#include "update/document/update_info.h"

namespace {

class RegistrationTest : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    log_ = tools_.Join("calls.log");
    const std::string script = tools_.Join("regsvr32");
    tarvo_test::WriteFile(script,
                          "#!/bin/sh\n"
                          "{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } >> \"$TARVO_TEST_REGSVR_LOG\"\n");
    chmod(tarvo_test::ToNative(script).c_str(), 0755);
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    setenv("PATH", (tarvo_test::ToNative(tools_.Path()).string() + ":" + savedPath_).c_str(), 1);
    setenv("TARVO_TEST_REGSVR_LOG", tarvo_test::ToNative(log_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    unsetenv("TARVO_TEST_REGSVR_LOG");
    RunnerTest::TearDown();
  }

  // The recorded calls once there are this many lines; the tool runs on its own.
  std::string WaitForCalls(std::size_t lines) {
    std::string text;
    for (int i = 0; i < 600; ++i) {
      text = tarvo_test::ReadFile(log_).value_or("");
      std::size_t count = 0;
      for (char c : text) count += c == '\n';
      if (count >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return text;
  }

  tarvo_test::ScratchFolder tools_;
  std::string log_;
  std::string savedPath_;
};

TEST_F(RegistrationTest, StartsTheToolWithItsSwitchesAndThePath) {
  UpdateInfo& info = RunScript("[FILES]\nREGIST=" + Target() + ",comp.dll\n");
  EXPECT_TRUE(IsDone(info.m_aFiles, 0));
  EXPECT_TRUE(Finish());
  std::string expected = "[/s][" + Installed("comp.dll") + "]\n";
  EXPECT_EQ(WaitForCalls(1), expected);

  // A path with blanks stays one argument.
  UpdateInfo& again = RunScript("[FILES]\nUNREGIST=" + Target() + "\\Shared Components,Marker Component.dll\n");
  EXPECT_TRUE(IsDone(again.m_aFiles, 0));
  EXPECT_TRUE(Finish());
  expected += "[/u][/s][" + Installed("Shared Components\\Marker Component.dll") + "]\n";
  EXPECT_EQ(WaitForCalls(2), expected);
}

// Registration cannot be undone, so a pass that is played back starts no tool:
// the only call logged is the one of the pass that was installed after it.
TEST_F(RegistrationTest, OnlyAnInstalledPassRegisters) {
  RunScript("[FILES]\nREGIST=" + Target() + ",first.dll\nDELETE=" + Target() + "\\missing,x.dll\n");
  EXPECT_FALSE(Finish());
  RunScript("[FILES]\nREGIST=" + Target() + ",second.dll\n");
  EXPECT_TRUE(Finish());
  EXPECT_EQ(WaitForCalls(1), "[/s][" + Installed("second.dll") + "]\n");
}

TEST_F(RegistrationTest, AToolThatCannotStartStillCountsAsDone) {
  setenv("PATH", "/nonexistent", 1);
  UpdateInfo& info = RunScript("[FILES]\nREGIST=" + Target() + ",comp.dll\nUNREGIST=" + Target() + ",comp.dll\n");
  EXPECT_TRUE(IsDone(info.m_aFiles, 0));
  EXPECT_TRUE(IsDone(info.m_aFiles, 1));
}

}  // namespace
