// An install onto a disk that fills up part-way: a real 1 MiB tmpfs (see
// tests/tools/small_volume.cmake) holds the install folder and the backup.
// However far the pass got, what follows leaves the folder as it was.
#include "update/install/install_transaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/scratch.h"
#include "support/small_volume.h"

#include "install_copy.h"

namespace {

using State = std::map<std::string, std::string>;

void AddFiles(const std::string& folder, const std::string& relative, State& state) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) return;
  for (const platform::FolderEntry& entry : entries) {
    if (entry.folder) {
      state["dir " + relative + entry.name] = "";
      AddFiles(folder + "\\" + entry.name, relative + entry.name + "\\", state);
    } else {
      // Size and hash: the files are large, and a failure prints the states.
      const std::string bytes = tarvo_test::ReadFile(folder + "\\" + entry.name).value_or("?");
      state["file " + relative + entry.name] =
          std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    }
  }
}

TEST(InstallDiskFull, APassTheDiskCannotHoldLeavesTheFolderAsItWas) {
  TARVO_SMALL_VOLUME_OR_SKIP(volume);
  tarvo_test::ScratchFolder source;
  const std::string install = volume + "\\install";
  const std::string backup = volume + "\\UpdateBackup\\";
  tarvo_test::WriteFile(install + "\\Tarvo.exe", std::string(100000, 'o'));
  tarvo_test::WriteFile(install + "\\skin\\logo.bmp", std::string(50000, 'l'));
  tarvo_test::WriteFile(source.Join("Tarvo.exe"), std::string(300000, 'n'));
  tarvo_test::WriteFile(source.Join("logo.bmp"), std::string(60000, 'm'));
  tarvo_test::WriteFile(source.Join("big.dat"), std::string(2000000, 'b'));
  State before;
  AddFiles(install, "", before);

  bool halted = false;
  {
    InstallTransaction tx(backup, {volume});
    const bool ran = tarvo_test::InstallCopy(tx, source.Join("Tarvo.exe"), install + "\\Tarvo.exe") &&
                     tarvo_test::InstallCopy(tx, source.Join("logo.bmp"), install + "\\skin\\logo.bmp") &&
                     tarvo_test::InstallCopy(tx, source.Join("big.dat"), install + "\\data\\big.dat");
    EXPECT_FALSE(ran) << "2.4 MB cannot fit on a 1 MiB volume";
    halted = tx.Halted();
    if (!halted) tx.Rollback();
  }
  // A journal that could not be written stops the pass as a kill would; the
  // next start plays it back.
  if (halted) {
    EXPECT_TRUE(InstallTransaction::RecoverInterrupted(backup, {volume}));
  }
  RecordProperty("pass_ended", halted ? "halted, played back at the next start" : "rolled back");
  State after;
  AddFiles(install, "", after);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(tarvo_test::Exists(backup)) << "the backup is gone";
}

// A read-only file on another volume than the backup (a data folder moved to
// another disk) moves into the backup and back as on one volume: a pass with
// a failed row plays back to the file as it was, mark and all, and a pass
// that ends installs over it; no copy is left behind in the backup.
TEST(InstallAcrossVolumes, AReadOnlyTargetMovesAndComesBackWhole) {
  TARVO_SMALL_VOLUME_OR_SKIP(volume);
  tarvo_test::ScratchFolder scratch;
  const std::string target = volume + "\\data\\tarvo.dat";
  const std::string backup = scratch.Join("UpdateBackup\\");
  tarvo_test::WriteFile(scratch.Join("source\\tarvo.dat"), "data 2.0");
  for (bool completes : {false, true}) {
    SCOPED_TRACE(completes ? "the pass completes" : "a later row fails");
    tarvo_test::WriteFile(target, "data 1.0");
    ASSERT_TRUE(platform::SetReadOnly(target, true));
    tarvo_test::WriteFile(scratch.Join("source\\tarvo.dat"), "data 2.0");
    {
      InstallTransaction tx(backup, {volume, scratch.Path()});
      ASSERT_TRUE(tarvo_test::InstallCopy(tx, scratch.Join("source\\tarvo.dat"), target));
      EXPECT_EQ("data 2.0", tarvo_test::ReadFile(target).value_or(""));
      if (completes) {
        EXPECT_TRUE(tx.Commit());
      } else {
        EXPECT_FALSE(tx.RenamePath(volume + "\\missing", volume + "\\new"));
        tx.Rollback();
      }
    }
    EXPECT_EQ(completes ? "data 2.0" : "data 1.0", tarvo_test::ReadFile(target).value_or(""));
    EXPECT_EQ(!completes, platform::QueryPath(target).readOnly);
    EXPECT_FALSE(tarvo_test::Exists(backup)) << "the backup stayed";
    EXPECT_FALSE(tarvo_test::Exists(scratch.Path() + "\\UpdateBackup-kept-1")) << "a copy was kept aside";
    platform::SetReadOnly(target, false);
  }
}

}  // namespace
