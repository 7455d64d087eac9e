// Each half says why a file call failed, from real faults: a missing path, a
// taken name, a read-only file, a file held open, a full volume, a name too
// long, a file where a folder was needed. Under Wine this is the Win32 half's
// reading of the real API's errors.
#include "platform/status.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/registry.h"
#include "support/registry_fixture.h"
#include "support/scratch.h"
#include "support/small_volume.h"
#ifdef _WIN32
#include "support/file_holder.h"
#else
#include "support/scoped_env.h"
#endif

namespace {

using platform::Cause;
using platform::File;
using platform::Status;
using tarvo_test::ScratchFolder;
using tarvo_test::WriteFile;

struct Fault {
  const char* name;
  Cause cause;
  // Sets the fault up in the folder and makes the call that meets it.
  std::function<Status(const std::string& folder)> call;
};

Status OpenedFailure(File file) {
  EXPECT_FALSE(file.IsOpen());
  return file.Failure();
}

const std::vector<Fault>& Faults() {
  static const std::vector<Fault> faults = {
      {"a missing file", Cause::NotFound,
       [](const std::string& f) { return OpenedFailure(File::OpenRead(f + "\\none", File::Share::All)); }},
      {"a file in a missing folder", Cause::NotFound,
       [](const std::string& f) { return platform::MovePath(f + "\\no\\a", f + "\\b"); }},
      {"a listing of a missing folder", Cause::NotFound,
       [](const std::string& f) {
         std::vector<platform::FolderEntry> entries;
         return platform::ListFolder(f + "\\none", entries);
       }},
      {"a move onto a taken name", Cause::AlreadyExists,
       [](const std::string& f) {
         WriteFile(f + "\\a", "a");
         WriteFile(f + "\\b", "b");
         return platform::MovePath(f + "\\a", f + "\\b");
       }},
      {"a folder made twice", Cause::AlreadyExists,
       [](const std::string& f) {
         platform::MakeFolder(f + "\\d");
         return platform::MakeFolder(f + "\\d");
       }},
      {"a read-only file removed", Cause::ReadOnly,
       [](const std::string& f) {
         WriteFile(f + "\\r", "r");
         platform::SetReadOnly(f + "\\r", true);
         platform::ClearNotedFailure();
         EXPECT_EQ(platform::RemoveResult::Failed, platform::RemoveFile(f + "\\r"));
         return platform::NotedFailure();
       }},
#ifndef _WIN32
      // Wine run as root opens a read-only file for writing (its check is
      // the Unix permission); Windows and this half refuse.
      {"a read-only file opened to write", Cause::ReadOnly,
       [](const std::string& f) {
         WriteFile(f + "\\r", "r");
         platform::SetReadOnly(f + "\\r", true);
         return OpenedFailure(File::OpenWriteExisting(f + "\\r", File::Share::All));
       }},
#endif
      {"a file removed as a folder", Cause::NotAFolder,
       [](const std::string& f) {
         WriteFile(f + "\\a", "a");
         return platform::RemoveEmptyFolder(f + "\\a");
       }},
#ifndef _WIN32
      // Wine answers a path past the system's limit as a missing one
      // (ERROR_PATH_NOT_FOUND), where Windows says it is too long.
      {"a path longer than the system takes", Cause::PathTooLong,
       [](const std::string& f) {
         std::string path = f;
         while (path.size() < 40000) path += "\\" + std::string(200, 'n');
         return platform::MakeFolder(path);
       }},
#endif
  };
  return faults;
}

TEST(Causes, EachFaultSaysWhichItIs) {
  for (const Fault& fault : Faults()) {
    SCOPED_TRACE(fault.name);
    ScratchFolder scratch;
    const Status status = fault.call(scratch.Path());
    EXPECT_FALSE(status);
    EXPECT_EQ(fault.cause, status.cause()) << status.Text();
    EXPECT_NE(0, status.code()) << "the system's own code is kept";
    EXPECT_EQ(std::string(platform::CauseText(fault.cause)) + " (system error " + std::to_string(status.code()) + ")",
              status.Text());
    tarvo_test::RemoveTree(scratch.Join("r"));
  }
}

TEST(Causes, ASuccessTestsTrueAndSaysNothing) {
  ScratchFolder scratch;
  const Status made = platform::MakeFolder(scratch.Join("d"));
  EXPECT_TRUE(made);
  EXPECT_EQ(Cause::None, made.cause());
  EXPECT_EQ("", made.Text());
  // What callers written against a bool result do.
  const bool moved = platform::MovePath(scratch.Join("d"), scratch.Join("e"));
  EXPECT_TRUE(moved);
}

// The thread keeps its first real failure for the layer above; a probe's
// missing or taken name is no such failure, and a later one does not replace it.
TEST(Causes, TheThreadNotesItsFirstRealFailure) {
  ScratchFolder scratch;
  WriteFile(scratch.Join("r"), "r");
  platform::SetReadOnly(scratch.Join("r"), true);
  platform::ClearNotedFailure();
  EXPECT_FALSE(File::OpenRead(scratch.Join("none"), File::Share::All).IsOpen());
  EXPECT_FALSE(platform::MakeFolder(scratch.Path()));
  EXPECT_TRUE(platform::NotedFailure()) << "a missing or taken name is not noted";
  EXPECT_EQ(platform::RemoveResult::Failed, platform::RemoveFile(scratch.Join("r")));
  EXPECT_EQ(Cause::ReadOnly, platform::NotedFailure().cause()) << "RemoveFile's failure is noted";
  EXPECT_FALSE(platform::MovePath(scratch.Join("none"), scratch.Join("none\\x")));
  EXPECT_FALSE(platform::RemoveEmptyFolder(scratch.Join("r")));
  EXPECT_EQ(Cause::ReadOnly, platform::NotedFailure().cause()) << "the first stays";
  // Another thread has its own.
  Status other;
  std::thread([&] { other = platform::NotedFailure(); }).join();
  EXPECT_TRUE(other);
  platform::ClearNotedFailure();
  EXPECT_TRUE(platform::NotedFailure());
  platform::SetReadOnly(scratch.Join("r"), false);
}

// The file keeps why its open, or its latest call, failed.
TEST(Causes, AFileKeepsItsFailure) {
  ScratchFolder scratch;
  File file = File::CreateWrite(scratch.Join("a"), File::Share::All);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_TRUE(file.Failure());
  File closed;
  EXPECT_FALSE(closed.Write("x", 1));
  EXPECT_EQ(Cause::Other, closed.Failure().cause());
  File missing = File::OpenRead(scratch.Join("none"), File::Share::All);
  File moved = std::move(missing);
  EXPECT_EQ(Cause::NotFound, moved.Failure().cause()) << "a move takes the failure along";
}

// A file open without sharing refuses a second open: natively this layer's
// own lock, under Wine another process's open (the real sharing violation).
TEST(Causes, AFileHeldOpenIsInUse) {
  ScratchFolder scratch;
  const std::string path = scratch.Join("held");
  WriteFile(path, "held");
#ifdef _WIN32
  tarvo_test::HeldFile held(path);
  ASSERT_TRUE(held.Holding());
#else
  File held = File::OpenWriteExisting(path, File::Share::None);
  ASSERT_TRUE(held.IsOpen());
#endif
  const Status opened = OpenedFailure(File::OpenRead(path, File::Share::ReadersOnly));
  EXPECT_EQ(Cause::InUse, opened.cause()) << opened.Text();
#ifdef _WIN32
  // Windows refuses to remove or replace a file held open; POSIX does not.
  platform::ClearNotedFailure();
  EXPECT_EQ(platform::RemoveResult::Failed, platform::RemoveFile(path));
  EXPECT_EQ(Cause::InUse, platform::NotedFailure().cause()) << platform::NotedFailure().Text();
  WriteFile(scratch.Join("other"), "other");
  EXPECT_EQ(Cause::InUse, platform::CopyFileOver(scratch.Join("other"), path).cause());
#endif
}

// A registry change that fails is noted with the system's code: a key
// deleted under its handle (ERROR_KEY_DELETED in both halves).
TEST(Causes, ARegistryChangeThatFailsIsNoted) {
  tarvo_test::TestKey test;
  const platform::RegistryRoot user = platform::RegistryRoot::CurrentUser;
  platform::RegistryHandle root(user), key, parent;
  ASSERT_EQ(platform::kErrorSuccess, root.Create(test.Path(user, "Victim"), key));
  ASSERT_EQ(platform::kErrorSuccess, root.Open(test.Path(user), parent));
  ASSERT_EQ(platform::kErrorSuccess, parent.DeleteTree("Victim"));
  platform::ClearNotedFailure();
  EXPECT_EQ(platform::kErrorKeyDeleted, key.SetString("v", "x"));
  EXPECT_EQ(Status(Cause::Other, platform::kErrorKeyDeleted).Text(), platform::NotedFailure().Text());
  EXPECT_EQ("system error 1018", platform::NotedFailure().Text());
  // A missing key is what a lookup expects: not noted.
  platform::ClearNotedFailure();
  EXPECT_EQ(platform::kErrorFileNotFound, root.Open(test.Path(user, "Victim"), key));
  EXPECT_TRUE(platform::NotedFailure());
}

// A real 1 MiB volume that fills up.
TEST(Causes, AFullVolumeIsDiskFull) {
  TARVO_SMALL_VOLUME_OR_SKIP(volume);
  File file = File::CreateWrite(volume + "\\fill", File::Share::None);
  ASSERT_TRUE(file.IsOpen());
  const std::string piece(64 * 1024, 'x');
  Status written;
  for (int i = 0; i < 64 && written; ++i) written = file.Write(piece.data(), static_cast<std::uint32_t>(piece.size()));
  EXPECT_EQ(Cause::DiskFull, written.cause()) << written.Text();
  EXPECT_EQ(Cause::DiskFull, file.Failure().cause());
  file.Close();
  // A copy that does not fit either.
  ScratchFolder scratch;
  WriteFile(scratch.Join("big"), std::string(2 * 1024 * 1024, 'b'));
  platform::RemoveFile(volume + "\\fill");
  const Status copied = platform::CopyFileOver(scratch.Join("big"), volume + "\\big");
  EXPECT_EQ(Cause::DiskFull, copied.cause()) << copied.Text();
#ifndef _WIN32
  // This half's registry store on that volume: its own write fails there, and
  // says so (Wine's server writes its registry later, outside the call).
  platform::RemoveFile(volume + "\\big");
  tarvo_test::ScopedEnv store("TARVO_REGISTRY_FILE", (tarvo_test::ToNative(volume) / "registry.dat").c_str());
  platform::RegistryHandle key;
  ASSERT_EQ(platform::kErrorSuccess, platform::RegistryHandle(platform::RegistryRoot::CurrentUser).Create("Full", key));
  platform::File filler = platform::File::CreateWrite(volume + "\\filler", File::Share::None);
  while (filler.Write(piece.data(), static_cast<std::uint32_t>(piece.size()))) {
  }
  platform::ClearNotedFailure();
  EXPECT_EQ(platform::kErrorRegistryIoFailed, key.SetString("v", std::string(200000, 'v')));
  EXPECT_EQ(Cause::DiskFull, platform::NotedFailure().cause()) << platform::NotedFailure().Text();
#endif
}

}  // namespace
