// The install transaction over real files and the real registry (the store
// natively, Wine's registry under Wine): one pass of every kind of change,
// ended in every way a pass can end, each checked against the whole state
// before the pass and the state after a complete one.
#include "update/install/install_transaction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "support/registry_fixture.h"
#include "support/scratch.h"

namespace {

using platform::RegistryRoot;
using State = std::map<std::string, std::string>;

// Every folder, file (bytes and read-only mark) below a folder.
void AddFiles(const std::string& folder, const std::string& relative, State& state) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder, entries)) return;
  for (const platform::FolderEntry& entry : entries) {
    const std::string path = folder + "\\" + entry.name;
    const std::string name = relative + entry.name;
    if (entry.folder) {
      state["dir " + name] = "";
      AddFiles(path, name + "\\", state);
    } else {
      state["file " + name] = tarvo_test::ReadFile(path).value_or("(unreadable)") + (entry.readOnly ? " [ro]" : "");
    }
  }
}

// Every key and value below a key ("key A\B", "value A\B:name").
void AddKeys(const platform::RegistryHandle& key, const std::string& path, State& state) {
  std::string name, data;
  std::uint32_t type = 0;
  for (std::uint32_t i = 0; key.EnumValue(i, name, type, data) == platform::kErrorSuccess; ++i) {
    state["value " + path + ":" + name] = std::to_string(type) + "=" + data;
  }
  std::vector<std::string> children;
  for (std::uint32_t i = 0; key.EnumSubKey(i, name) == platform::kErrorSuccess; ++i) children.push_back(name);
  for (const std::string& child : children) {
    platform::RegistryHandle sub;
    if (key.Open(child, sub) != platform::kErrorSuccess) continue;
    const std::string below = path.empty() ? child : path + "\\" + child;
    state["key " + below] = "";
    AddKeys(sub, below, state);
  }
}

class InstallTransactionTest : public testing::Test {
 protected:
  void SetUp() override {
    backup_ = scratch_.Join("UpdateBackup\\");
    install_ = scratch_.Join("install");
    key_ = keys_.Path(RegistryRoot::CurrentUser);
  }
  void TearDown() override { platform::ResetFileFaults(); }

  std::string In(const std::string& relative) const { return install_ + "\\" + relative; }
  std::string KeyText(const std::string& tail) const { return "HKCU\\" + key_ + "\\" + tail; }

  // The install folder and the key as a script finds them.
  void Prepare() {
    tarvo_test::RemoveTree(install_);
    tarvo_test::RemoveTree(scratch_.Join("source"));
    tarvo_test::RemoveTree(backup_.substr(0, backup_.size() - 1));
    platform::RegistryHandle(RegistryRoot::CurrentUser).DeleteTree(key_);
    tarvo_test::WriteFile(In("Tarvo.exe"), "program 1.0");
    tarvo_test::WriteFile(In("skin\\logo.bmp"), "logo 1.0");
    platform::SetReadOnly(In("skin\\logo.bmp"), true);
    tarvo_test::WriteFile(In("old.dll"), "old component");
    tarvo_test::WriteFile(In("plugins\\p.txt"), "plugin");
    std::error_code ec;
    std::filesystem::create_directories(tarvo_test::ToNative(In("empty\\tree\\below")), ec);
    tarvo_test::WriteFile(scratch_.Join("source\\Tarvo.exe"), "program 1.1");
    tarvo_test::WriteFile(scratch_.Join("source\\logo.bmp"), "logo 1.1");
    tarvo_test::WriteFile(scratch_.Join("source\\new.dll"), "new component");
    platform::RegistryHandle key;
    const platform::RegistryHandle user(RegistryRoot::CurrentUser);
    user.Create(key_ + "\\Vals", key);
    key.SetString("kept", "before");
    key.SetString("gone", "soon");
    key.SetDword("count", 7);
    user.Create(key_ + "\\Old\\Deep", key);
    key.SetString("v", "deep value");
    key.SetValue("raw", 3, std::string("\0\1\2", 3));
    user.Create(key_ + "\\Old", key);
    key.SetString("w", "old value");
  }

  State Snapshot() const {
    State state;
    AddFiles(install_, "", state);
    platform::RegistryHandle key;
    if (platform::RegistryHandle(RegistryRoot::CurrentUser).Open(key_, key) == platform::kErrorSuccess) {
      AddKeys(key, "", state);
    }
    return state;
  }

  // A script with every kind of change; false at the first step that failed.
  bool RunPass(InstallTransaction& tx) {
    const std::string source = scratch_.Join("source\\");
    return tx.MakeFolderPath(In("data\\lists")) && tx.CopyFile(source + "Tarvo.exe", In("Tarvo.exe")) &&
           tx.CopyFile(source + "logo.bmp", In("skin\\logo.bmp")) &&
           tx.CopyFile(source + "new.dll", In("data\\lists\\new.dll")) && tx.DeleteFile(In("old.dll")) &&
           tx.RenamePath(In("plugins"), In("addons")) && tx.DeleteFolderTree(In("empty")) &&
           tx.AddKey(KeyText("New\\Sub")) && tx.AddValue(KeyText("Vals"), "kept", "after") &&
           tx.AddValue(KeyText("Vals"), "fresh", "NUM:5") && tx.DeleteValue(KeyText("Vals"), "gone") &&
           tx.DeleteKey(KeyText("Old")) && tx.AddValue(KeyText("Made\\Here"), "x", "y");
  }

  // The state after a complete pass, and the one before it.
  void Baselines() {
    Prepare();
    before_ = Snapshot();
    {
      InstallTransaction tx(backup_);
      ASSERT_TRUE(RunPass(tx));
      ASSERT_TRUE(tx.Commit());
    }
    after_ = Snapshot();
    ASSERT_NE(before_, after_);
    EXPECT_FALSE(tarvo_test::Exists(backup_)) << "a committed pass left its backup";
  }

  tarvo_test::ScratchFolder scratch_;
  tarvo_test::TestKey keys_;
  std::string backup_, install_, key_;
  State before_, after_;
};

TEST_F(InstallTransactionTest, ACompletePassChangesWhatItSays) {
  Baselines();
  EXPECT_EQ(after_["file Tarvo.exe"], "program 1.1");
  EXPECT_EQ(after_["file skin\\logo.bmp"], "logo 1.1");
  EXPECT_EQ(after_["file data\\lists\\new.dll"], "new component");
  EXPECT_EQ(after_.count("file old.dll"), 0u);
  EXPECT_EQ(after_["file addons\\p.txt"], "plugin");
  EXPECT_EQ(after_.count("dir empty"), 0u);
  EXPECT_EQ(after_.count("key New\\Sub"), 1u);
  EXPECT_EQ(after_["value Vals:kept"], "1=" + tarvo_test::StoredString("after"));
  EXPECT_EQ(after_.count("value Vals:gone"), 0u);
  EXPECT_EQ(after_.count("key Old"), 0u);
  EXPECT_EQ(after_.count("value Made\\Here:x"), 1u);
}

// Whatever ends the pass early, the next step (the same process's rollback,
// or a start after a kill) leaves exactly the state before it.
TEST_F(InstallTransactionTest, EveryEarlyEndLeavesTheStateBefore) {
  Baselines();
  struct Case {
    const char* name;
    std::function<void(InstallTransaction&)> end;
  };
  const Case cases[] = {
      {"rolled back", [](InstallTransaction& tx) { tx.Rollback(); }},
      {"left open (the destructor plays it back)", [](InstallTransaction&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare();
    {
      InstallTransaction tx(backup_);
      ASSERT_TRUE(RunPass(tx));
      c.end(tx);
    }
    EXPECT_EQ(Snapshot(), before_);
    EXPECT_FALSE(tarvo_test::Exists(backup_));
  }
}

// The process stops dead after the Nth journal step reached the disk (every
// later flush fails, and nothing more is done); a normal start then plays the
// journal back. Each N from the first step to the last is tried.
TEST_F(InstallTransactionTest, AStartAfterAKillAtAnyStepPlaysThePassBack) {
  Baselines();
  int steps = 0;
  for (unsigned n = 0;; ++n) {
    SCOPED_TRACE(testing::Message() << "stopped after journal step " << n);
    ASSERT_LT(n, 200u) << "the pass never ran to its end";
    Prepare();
    platform::FailFileCallsAfter(platform::FileCall::Flush, n);
    bool ran;
    {
      InstallTransaction tx(backup_);
      ran = RunPass(tx);
      EXPECT_EQ(tx.Halted(), !ran);
      if (ran) {
        platform::ResetFileFaults();
        break;  // n is past the last step
      }
    }
    platform::ResetFileFaults();
    ++steps;
    EXPECT_TRUE(InstallTransaction::RecoverInterrupted(backup_));
    EXPECT_EQ(Snapshot(), before_);
    EXPECT_FALSE(tarvo_test::Exists(backup_));
  }
  EXPECT_GT(steps, 15);
}

// A playback that is itself cut off (here: a move that fails) keeps its journal,
// and the next start finishes it.
TEST_F(InstallTransactionTest, APlaybackCutOffIsFinishedByTheNextStart) {
  Baselines();
  for (unsigned moves : {0u, 1u, 2u}) {
    SCOPED_TRACE(testing::Message() << "playback stopped after " << moves << " moves");
    Prepare();
    platform::FailFileCallsAfter(platform::FileCall::Flush, 20);
    {
      InstallTransaction tx(backup_);
      ASSERT_FALSE(RunPass(tx));
    }
    platform::ResetFileFaults();
    platform::FailFileCallsAfter(platform::FileCall::Move, moves);
    EXPECT_FALSE(InstallTransaction::RecoverInterrupted(backup_));
    platform::ResetFileFaults();
    EXPECT_TRUE(InstallTransaction::RecoverInterrupted(backup_));
    EXPECT_EQ(Snapshot(), before_);
  }
}

// A journal that could not be played back is never thrown away by a new pass.
TEST_F(InstallTransactionTest, ANewPassDoesNotStartOverALeftJournal) {
  Baselines();
  Prepare();
  platform::FailFileCallsAfter(platform::FileCall::Flush, 5);
  {
    InstallTransaction tx(backup_);
    ASSERT_FALSE(RunPass(tx));
  }
  platform::ResetFileFaults();
  {
    InstallTransaction tx(backup_);
    EXPECT_FALSE(tx.MakeFolderPath(In("another")));
    EXPECT_FALSE(tarvo_test::Exists(In("another")));
  }
  EXPECT_TRUE(InstallTransaction::RecoverInterrupted(backup_));
  EXPECT_EQ(Snapshot(), before_);
}

TEST_F(InstallTransactionTest, NothingLeftOverIsNothingToDo) {
  EXPECT_TRUE(InstallTransaction::RecoverInterrupted(backup_));
  EXPECT_TRUE(InstallTransaction::RecoverInterrupted(""));
}

}  // namespace
