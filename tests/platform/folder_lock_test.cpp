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

// What stands at the lock's name and is not a lock file (a folder, a user's
// own file, the marker with more after it) is never taken as the lock nor
// removed; a lock file that no one holds (a power cut left it: marked, or
// empty, zeros or torn where its bytes never reached the disk) is the lock
// again, and goes with it.
TEST(FolderLock, WhatIsNotALockFileAtItsNameIsNeitherTakenNorRemoved) {
  struct Case {
    const char* what;
    bool folder;
    std::string bytes;
    Outcome outcome;
  };
  const std::string marker = platform::kFolderLockMarker;
  const Case cases[] = {
      {"a folder", true, "", Outcome::kNotALockFile},
      {"a user's file", false, "my notes\r\n", Outcome::kNotALockFile},
      {"the marker and more", false, marker + "x", Outcome::kNotALockFile},
      {"zeros past the marker's size", false, std::string(marker.size() + 1, '\0'), Outcome::kNotALockFile},
      {"a lock file no one holds", false, marker, Outcome::kHeld},
      {"a lock file cut off empty", false, "", Outcome::kHeld},
      {"a lock file whose bytes read as zeros", false, std::string(marker.size(), '\0'), Outcome::kHeld},
      {"a lock file torn", false, marker.substr(0, 5) + std::string(8, '\0'), Outcome::kHeld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tarvo_test::ScratchFolder scratch;
    const std::string at = scratch.Join(kName);
    if (c.folder) {
      ASSERT_TRUE(platform::MakeFolder(at));
      tarvo_test::WriteFile(at + "\\inside.txt", "kept");
    } else {
      tarvo_test::WriteFile(at, c.bytes);
    }
    platform::FolderLock lock;
    EXPECT_EQ(c.outcome, lock.TryAcquire(scratch.Path(), kName));
    EXPECT_EQ(c.outcome == Outcome::kHeld, lock.Held());
    platform::FolderLock second;
    EXPECT_EQ(c.outcome == Outcome::kHeld ? Outcome::kHeldElsewhere : c.outcome,
              second.TryAcquire(scratch.Path(), kName));
    lock.Release();
    if (c.outcome == Outcome::kHeld) {
      EXPECT_FALSE(tarvo_test::Exists(at)) << "the lock file outlived its lock";
    } else if (c.folder) {
      EXPECT_TRUE(tarvo_test::IsFolder(at));
      EXPECT_EQ("kept", tarvo_test::ReadFile(at + "\\inside.txt").value_or(""));
    } else {
      EXPECT_EQ(c.bytes, tarvo_test::ReadFile(at).value_or("(gone)"));
    }
  }
}

}  // namespace
