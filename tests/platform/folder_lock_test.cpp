// One holder per folder, whatever path reaches it: a second path to the same
// folder (a drive letter of its own under Wine, a symbolic link natively)
// meets the lock that the first path took, and the lock file goes with the lock.
#include "platform/folder_lock.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "support/folder_alias.h"
#include "support/scratch.h"

namespace {

using Outcome = platform::FolderLock::Outcome;
const char kName[] = "Update.lock";

TEST(FolderLock, ASecondPathToTheFolderMeetsTheSameLock) {
  tarvo_test::FolderAlias alias;
  const std::string folder = alias.Folder();
  ASSERT_FALSE(alias.Path().empty()) << "no second path to a folder (under Wine: the drive_alias fixture)";
  const std::string lockFile = folder + "\\" + kName;

  platform::FolderLock first, second;
  ASSERT_EQ(Outcome::kHeld, first.TryAcquire(folder, kName));
  EXPECT_TRUE(tarvo_test::Exists(lockFile));
  EXPECT_EQ(Outcome::kHeldElsewhere, second.TryAcquire(alias.Path(), kName));
  EXPECT_EQ(Outcome::kHeldElsewhere, second.TryAcquire(folder, kName));
  EXPECT_FALSE(second.Held());

  first.Release();
  EXPECT_FALSE(tarvo_test::Exists(lockFile)) << "the lock file outlived its lock";
  ASSERT_EQ(Outcome::kHeld, second.TryAcquire(alias.Path(), kName));
  EXPECT_EQ(Outcome::kHeldElsewhere, first.TryAcquire(folder, kName));
  second.Release();
  EXPECT_EQ(Outcome::kHeld, first.TryAcquire(folder, kName));
}

TEST(FolderLock, AFolderThatTakesNoFileFails) {
  tarvo_test::ScratchFolder scratch;
  platform::FolderLock lock;
  EXPECT_EQ(Outcome::kFailed, lock.TryAcquire(scratch.Join("missing"), kName));
  EXPECT_FALSE(lock.Held());
}

}  // namespace
