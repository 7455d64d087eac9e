// The background count on POSIX: seen across processes, and never left behind
// by a process that ended without giving its count back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/instance_guard.h"
#include "support/scoped_env.h"
#include "support/scratch.h"

namespace {

class InstanceGuard : public testing::Test {
 protected:
  tarvo_test::ScratchFolder scratch_;
  std::string lockFile_ = tarvo_test::ToNative(scratch_.Join("background.lock")).string();
  tarvo_test::ScopedEnv env_{"TARVO_INSTANCE_LOCK_FILE", lockFile_.c_str()};
};

// A child process that counts itself in, says so on the pipe, and then waits
// to be killed (it never gives its count back).
pid_t StartCountedChild() {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    platform::AddBackgroundInstance();
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  ssize_t got = read(ready[0], &byte, 1);
  close(ready[0]);
  return got == 1 ? child : -1;
}

TEST_F(InstanceGuard, CountsThisInstanceUntilItGivesTheCountBack) {
  EXPECT_EQ(platform::BackgroundInstanceCount(), 0);
  platform::AddBackgroundInstance();
  EXPECT_GT(platform::BackgroundInstanceCount(), 0);
  platform::RemoveBackgroundInstance();
  EXPECT_EQ(platform::BackgroundInstanceCount(), 0);
}

TEST_F(InstanceGuard, AnotherProcessSeesTheCountUntilThatProcessEnds) {
  pid_t child = StartCountedChild();
  ASSERT_GT(child, 0);
  EXPECT_GT(platform::BackgroundInstanceCount(), 0);
  // Counting in beside it works too (the check and the add are separate steps).
  platform::AddBackgroundInstance();
  platform::RemoveBackgroundInstance();
  EXPECT_GT(platform::BackgroundInstanceCount(), 0);

  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(platform::BackgroundInstanceCount(), 0);
}

}  // namespace
