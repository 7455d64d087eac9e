// Rules that the POSIX half adds to keep the behaviour the programs know from
// Windows. Under Wine run as root the read-only attribute is only a permission
// bit that root passes, so these are checked on the POSIX half alone.
#include <gtest/gtest.h>

#include <string>

#include "platform/fs.h"
#include "support/scoped_env.h"
#include "support/scratch.h"

namespace {

using platform::File;
using tarvo_test::ReadFile;
using tarvo_test::ScopedEnv;
using tarvo_test::ScratchFolder;
using tarvo_test::WriteFile;

// The kernel lets root write to a file whose permission bits forbid it, so the refusals must come
// from a look at the read-only flag itself.
TEST(PosixReadOnly, FileRefusesWritesAndRemovalEvenForRoot) {
  ScratchFolder scratch;
  std::string path = scratch.Join("locked.dll");
  WriteFile(path, "original");
  WriteFile(scratch.Join("new.dll"), "new");
  ASSERT_TRUE(platform::SetReadOnly(path, true));

  EXPECT_FALSE(File::OpenWriteExisting(path, File::Share::All).IsOpen());
  EXPECT_FALSE(File::CreateWrite(path, File::Share::All).IsOpen());
  EXPECT_FALSE(platform::CopyFileOver(scratch.Join("new.dll"), path));
  EXPECT_EQ(platform::RemoveFile(path), platform::RemoveResult::Failed);
  // The old contents show that CreateWrite refused before it truncated the file, and the copy
  // before it wrote.
  EXPECT_EQ(ReadFile(path).value_or("?"), "original");
  EXPECT_TRUE(File::OpenRead(path, File::Share::All).IsOpen());
  EXPECT_TRUE(platform::MovePath(path, scratch.Join("moved.dll"))) << "a rename is allowed";
}

TEST(PosixReadOnly, FolderRefusesRemoval) {
  ScratchFolder scratch;
  std::string folder = scratch.Join("ro");
  ASSERT_TRUE(platform::MakeFolder(folder));
  ASSERT_TRUE(platform::SetReadOnly(folder, true));
  EXPECT_TRUE(platform::QueryPath(folder).readOnly);
  EXPECT_FALSE(platform::RemoveEmptyFolder(folder));
  // Clearing the flag is the only change between the two removals, so the flag alone explains the
  // first refusal.
  ASSERT_TRUE(platform::SetReadOnly(folder, false));
  EXPECT_TRUE(platform::RemoveEmptyFolder(folder));
}

TEST(PosixFiles, ModificationTimeNeedsAFileOpenedForWriting) {
  ScratchFolder scratch;
  WriteFile(scratch.Join("f"), "f");
  // POSIX lets the owner stamp a file through a descriptor opened for reading, while Windows wants
  // write access to the attributes; the stricter rule must hold.
  File reader = File::OpenRead(scratch.Join("f"), File::Share::All);
  EXPECT_FALSE(reader.SetModificationTime(1000000000));
}

TEST(PosixFolders, WindowsAndSystemFoldersFromSettings) {
  // One slash and 259 letters make 260 characters, which leaves no room for the terminating null
  // in a 260-byte buffer.
  const std::string tooLong = "/" + std::string(259, 'w');
  // A null setting stands for an unset variable. The rows fix the order of choice: TARVO_WINDIR
  // unless empty, then XDG_DATA_HOME if absolute, then HOME. The system folder is system32 under
  // the Windows one unless TARVO_WINSYSDIR names another.
  struct Case {
    const char* windir;
    const char* winsysdir;
    const char* xdg;
    const char* home;
    std::string windows;
    std::string system;
  };
  const Case cases[] = {
      {"/opt/win", "/opt/win/sys", nullptr, "/home/u", "\\opt\\win", "\\opt\\win\\sys"},
      {"/opt/win/", "/opt/win/sys//", nullptr, "/home/u", "\\opt\\win", "\\opt\\win\\sys"},
      {"/opt/win", nullptr, nullptr, "/home/u", "\\opt\\win", "\\opt\\win\\system32"},
      {nullptr, nullptr, "/data", "/home/u", "\\data\\tarvo\\windows", "\\data\\tarvo\\windows\\system32"},
      {"", nullptr, "relative", "/home/u", "\\home\\u\\.local\\share\\tarvo\\windows",
       "\\home\\u\\.local\\share\\tarvo\\windows\\system32"},
      // Too long for the 260-byte buffers of the Windows calls: empty, as they fail.
      {tooLong.c_str(), "/short", nullptr, "/home/u", "", "\\short"},
  };
  for (const Case& c : cases) {
    // All four variables are given for each row, so the environment the test was started in cannot
    // decide the result.
    ScopedEnv windir("TARVO_WINDIR", c.windir);
    ScopedEnv winsysdir("TARVO_WINSYSDIR", c.winsysdir);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(platform::WindowsFolder(), c.windows) << (c.windir ? c.windir : "(unset)");
    EXPECT_EQ(platform::SystemFolder(), c.system) << (c.winsysdir ? c.winsysdir : "(unset)");
  }
}

}  // namespace
