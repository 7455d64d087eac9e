// RenameWithinVolume: the one-call rename the install puts a file in place
// with. It renames files and folders, never replaces, and never copies: a
// target on another volume fails and leaves the source where it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/scratch.h"

namespace {

using tarvo_test::Exists;
using tarvo_test::ReadFile;
using tarvo_test::ScratchFolder;
using tarvo_test::WriteFile;

TEST(RenameWithinVolume, RenamesFilesAndFoldersButNeverReplaces) {
  ScratchFolder scratch;
  WriteFile(scratch.Join("a.txt"), "a");
  WriteFile(scratch.Join("b.txt"), "b");
  WriteFile(scratch.Join("dir\\inner.txt"), "inner");
  ASSERT_TRUE(platform::MakeFolder(scratch.Join("other")));
  ASSERT_TRUE(platform::SetReadOnly(scratch.Join("b.txt"), true));

  EXPECT_FALSE(platform::RenameWithinVolume(scratch.Join("a.txt"), scratch.Join("b.txt")));
  EXPECT_EQ(ReadFile(scratch.Join("a.txt")).value_or("?"), "a");
  EXPECT_EQ(ReadFile(scratch.Join("b.txt")).value_or("?"), "b");
  EXPECT_FALSE(platform::RenameWithinVolume(scratch.Join("dir"), scratch.Join("other")));
  EXPECT_FALSE(platform::RenameWithinVolume(scratch.Join("missing"), scratch.Join("c.txt")));
  EXPECT_FALSE(Exists(scratch.Join("c.txt")));

  ASSERT_TRUE(platform::RenameWithinVolume(scratch.Join("a.txt"), scratch.Join("other\\c.txt")));
  EXPECT_FALSE(Exists(scratch.Join("a.txt")));
  EXPECT_EQ(ReadFile(scratch.Join("other\\c.txt")).value_or("?"), "a");
  // A read-only file is renamed as it is, and stays read-only.
  ASSERT_TRUE(platform::RenameWithinVolume(scratch.Join("b.txt"), scratch.Join("other\\b.txt")));
  EXPECT_TRUE(platform::QueryPath(scratch.Join("other\\b.txt")).readOnly);
  EXPECT_TRUE(platform::SetReadOnly(scratch.Join("other\\b.txt"), false));
  ASSERT_TRUE(platform::RenameWithinVolume(scratch.Join("dir"), scratch.Join("moved")));
  EXPECT_FALSE(Exists(scratch.Join("dir")));
  EXPECT_EQ(ReadFile(scratch.Join("moved\\inner.txt")).value_or("?"), "inner");
}

// A folder on another volume than the scratch folders, named by the build
// (tmpfs on Linux, its drive letter under Wine).
std::string OtherVolume() {
  const char* value = std::getenv("TARVO_OTHER_VOLUME");
  if (!value || !*value) return std::string();
  std::string path = value;
  std::replace(path.begin(), path.end(), '/', '\\');
  return platform::QueryPath(path).folder ? path : std::string();
}

TEST(RenameWithinVolume, ATargetOnAnotherVolumeFailsAndNothingIsCopied) {
  const std::string volume = OtherVolume();
  ASSERT_FALSE(volume.empty()) << "the build names a second volume (TARVO_OTHER_VOLUME)";
  ScratchFolder scratch;
  const std::string away = volume + "\\" + tarvo_test::UniqueName("tarvo-rename");
  ASSERT_TRUE(platform::MakeFolder(away));
  WriteFile(scratch.Join("big.bin"), std::string(70000, 'z'));

  const bool renamed = platform::RenameWithinVolume(scratch.Join("big.bin"), away + "\\big.bin");
  const bool copied = Exists(away + "\\big.bin");
  platform::RemoveFile(away + "\\big.bin");
  platform::RemoveEmptyFolder(away);

  EXPECT_FALSE(renamed);
  EXPECT_FALSE(copied);
  EXPECT_EQ(ReadFile(scratch.Join("big.bin")).value_or("?"), std::string(70000, 'z'));
}

}  // namespace
