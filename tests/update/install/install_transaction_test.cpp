// The install transaction over real files and the real registry (the store
// natively, Wine's registry under Wine): one pass of every kind of change,
// ended in every way a pass can end, each checked against the whole state
// before the pass and the state after a complete one.
#include "update/install/install_transaction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "update/install/install_journal.h"
#include "support/registry_fixture.h"
#include "support/scratch.h"

#include "install_copy.h"
#include "install_state.h"

namespace {

using platform::RegistryRoot;
using tarvo_test::AddFiles;
using tarvo_test::AddKeys;
using State = tarvo_test::InstallState;

class InstallTransactionTest : public testing::Test {
 protected:
  void SetUp() override {
    backup_ = scratch_.Join("UpdateBackup\\");
    install_ = scratch_.Join("install");
    key_ = keys_.Path(RegistryRoot::CurrentUser);
  }
  void TearDown() override { platform::ResetFileFaults(); }

  // The folders the test's passes may change: the scratch folder alone.
  std::vector<std::string> Reachable() const { return {scratch_.Path()}; }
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
    return tx.MakeFolderPath(In("data\\lists")) && tarvo_test::InstallCopy(tx, source + "Tarvo.exe", In("Tarvo.exe")) &&
           tarvo_test::InstallCopy(tx, source + "logo.bmp", In("skin\\logo.bmp")) &&
           tarvo_test::InstallCopy(tx, source + "new.dll", In("data\\lists\\new.dll")) && tx.DeleteFile(In("old.dll")) &&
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
      InstallTransaction tx(backup_, Reachable());
      ASSERT_TRUE(RunPass(tx));
      ASSERT_TRUE(tx.Commit());
    }
    after_ = Snapshot();
    ASSERT_NE(before_, after_);
    EXPECT_FALSE(PassLeft()) << "a committed pass left its backup";
  }

  // A pass stopped dead after the nth journal step reached the disk.
  void KilledPass(unsigned n) {
    Prepare();
    platform::FailFileCallsAfter(platform::FileCall::Flush, n);
    {
      InstallTransaction tx(backup_, Reachable());
      EXPECT_FALSE(RunPass(tx)) << "the pass ran past step " << n;
      EXPECT_TRUE(tx.Halted());
    }
    platform::ResetFileFaults();
  }

  // The first flush whose failure stops the pass after its rename.
  unsigned FlushesToTheRename() {
    for (unsigned n = 0; n < 200; ++n) {
      KilledPass(n);
      if (tarvo_test::Exists(In("addons"))) return n;
    }
    ADD_FAILURE() << "no stop fell after the rename";
    return 0;
  }

  // Whether the backup folder holds more than a finished pass's settle file
  // (which stays for a while where the registry's flush does nothing: Wine).
  bool PassLeft() const {
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(backup_, entries)) return false;
    return entries.size() > 1 || (entries.size() == 1 && entries[0].name != "settle");
  }

  std::string Journal() const { return backup_ + "journal"; }
  std::string Kept() const { return backup_.substr(0, backup_.size() - 1) + "-kept-1"; }

  // Every file of a folder by name, with its bytes.
  static State FilesOf(const std::string& folder) {
    State state;
    AddFiles(folder, "", state);
    return state;
  }

  // A new pass can begin and end.
  void ExpectANewPassRuns() {
    InstallTransaction tx(backup_, Reachable());
    EXPECT_TRUE(tx.MakeFolderPath(In("another")));
    EXPECT_TRUE(tx.Commit());
    EXPECT_TRUE(tarvo_test::Exists(In("another")));
    tarvo_test::RemoveTree(In("another"));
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
      InstallTransaction tx(backup_, Reachable());
      ASSERT_TRUE(RunPass(tx));
      c.end(tx);
    }
    EXPECT_EQ(Snapshot(), before_);
    EXPECT_FALSE(PassLeft());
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
      InstallTransaction tx(backup_, Reachable());
      ran = RunPass(tx);
      EXPECT_EQ(tx.Halted(), !ran);
      if (ran) {
        platform::ResetFileFaults();
        break;  // n is past the last step
      }
    }
    platform::ResetFileFaults();
    ++steps;
    EXPECT_TRUE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
    EXPECT_EQ(Snapshot(), before_);
    EXPECT_FALSE(PassLeft());
  }
  EXPECT_GT(steps, 15);
}

// A playback that is itself cut off (here: a move that fails) keeps its journal,
// and the next start finishes it.
TEST_F(InstallTransactionTest, APlaybackCutOffIsFinishedByTheNextStart) {
  Baselines();
  const unsigned stop = FlushesToTheRename();
  for (unsigned moves : {0u, 1u, 2u}) {
    SCOPED_TRACE(testing::Message() << "playback stopped after " << moves << " moves");
    Prepare();
    platform::FailFileCallsAfter(platform::FileCall::Flush, stop);
    {
      InstallTransaction tx(backup_, Reachable());
      ASSERT_FALSE(RunPass(tx));
    }
    platform::ResetFileFaults();
    platform::FailFileCallsAfter(platform::FileCall::Move, moves);
    EXPECT_FALSE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
    platform::ResetFileFaults();
    EXPECT_TRUE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
    EXPECT_EQ(Snapshot(), before_);
  }
}

// A journal that could not be played back is never thrown away by a new pass.
TEST_F(InstallTransactionTest, ANewPassDoesNotStartOverALeftJournal) {
  Baselines();
  Prepare();
  platform::FailFileCallsAfter(platform::FileCall::Flush, 5);
  {
    InstallTransaction tx(backup_, Reachable());
    ASSERT_FALSE(RunPass(tx));
  }
  platform::ResetFileFaults();
  {
    InstallTransaction tx(backup_, Reachable());
    EXPECT_FALSE(tx.MakeFolderPath(In("another")));
    EXPECT_FALSE(tarvo_test::Exists(In("another")));
  }
  EXPECT_TRUE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
  EXPECT_EQ(Snapshot(), before_);
}

// A journal damaged in any way is played back not at all: the install stays as
// the killed pass left it, the journal and the whole backup are kept aside with
// the reason, and the next pass can begin.
TEST_F(InstallTransactionTest, ADamagedJournalIsNotPlayedBackAndKeepsItsBackup) {
  Baselines();
  struct Case {
    const char* name;
    std::function<std::string(const std::string&, const std::string&)> damage;  // (journal, another journal)
  };
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      out.push_back(text.substr(at, end - at));
      at = end;
    }
    return out;
  };
  auto join = [](const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += part;
    return out;
  };
  const Case cases[] = {
      {"a byte changed in a middle record",
       [&](const std::string& j, const std::string&) {
         std::vector<std::string> l = lines(j);
         l[l.size() / 2][2] = l[l.size() / 2][2] == '0' ? '1' : '0';
         return join(l);
       }},
      {"a middle record lost", [&](const std::string& j, const std::string&) {
         std::vector<std::string> l = lines(j);
         l.erase(l.begin() + static_cast<long>(l.size() / 2));
         return join(l);
       }},
      {"two records swapped", [&](const std::string& j, const std::string&) {
         std::vector<std::string> l = lines(j);
         std::swap(l[2], l[3]);
         return join(l);
       }},
      {"a middle record torn (its line end lost)", [&](const std::string& j, const std::string&) {
         std::vector<std::string> l = lines(j);
         l[3].pop_back();
         return join(l);
       }},
      {"a middle record of another journal", [&](const std::string& j, const std::string& other) {
         std::vector<std::string> l = lines(j), o = lines(other);
         l[l.size() - 2] = o[l.size() - 2];
         return join(l);
       }},
      {"the record before the last one torn", [&](const std::string& j, const std::string&) {
         std::vector<std::string> l = lines(j);
         std::string& torn = l[l.size() - 2];
         for (std::size_t i = 0; i < torn.size() / 2; ++i) torn[i] = '\0';
         return join(l);
       }},
      {"the header of another journal", [&](const std::string& j, const std::string& other) {
         std::vector<std::string> l = lines(j);
         l[0] = lines(other)[0];
         return join(l);
       }},
      {"a whole header of another format", [&](const std::string& j, const std::string&) {
         std::vector<std::string> l = lines(j);
         l[0] = "TARVO-INSTALL-JOURNAL 1\n";
         return join(l);
       }},
      {"zero bytes in the middle", [&](const std::string& j, const std::string&) {
         std::string out = j;
         for (std::size_t i = j.size() / 2; i < j.size() / 2 + 40 && i < j.size(); ++i) out[i] = '\0';
         return out;
       }},
  };
  // Another killed pass of the same script, for its journal's lines.
  const unsigned stop = FlushesToTheRename();
  KilledPass(stop);
  const std::string other = tarvo_test::ReadFile(Journal()).value_or("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KilledPass(stop);
    const State killed = Snapshot();
    const State backup = FilesOf(backup_);
    const std::string journal = tarvo_test::ReadFile(Journal()).value_or("");
    ASSERT_GT(lines(journal).size(), 8u);
    tarvo_test::WriteFile(Journal(), c.damage(journal, other));
    const State damaged = FilesOf(backup_);

    EXPECT_FALSE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
    EXPECT_EQ(Snapshot(), killed) << "a damaged journal changed the install";
    EXPECT_FALSE(PassLeft());
    State kept = FilesOf(Kept());
    EXPECT_EQ(kept.count("file reason.txt"), 1u);
    kept.erase("file reason.txt");
    EXPECT_EQ(kept, damaged) << "the backup was not kept whole";
    EXPECT_EQ(backup.size(), damaged.size());
    ExpectANewPassRuns();
    tarvo_test::RemoveTree(Kept());
  }
}

// The last line torn in any way on the disk: its step never began, since it
// waits for the record's flush, and the rest is played back as usual.
TEST_F(InstallTransactionTest, AJournalTornInItsLastRecordIsPlayedBack) {
  Baselines();
  const unsigned stop = FlushesToTheRename();
  auto lastStart = [](const std::string& j) { return j.rfind('\n', j.size() - 2) + 1; };
  struct Case {
    const char* name;
    std::function<void(std::string&)> tear;
  };
  const Case cases[] = {
      {"1 byte cut off", [](std::string& j) { j.resize(j.size() - 1); }},
      {"7 bytes cut off", [](std::string& j) { j.resize(j.size() - 7); }},
      {"20 bytes cut off", [](std::string& j) { j.resize(j.size() - 20); }},
      {"its start lost, its line end kept",
       [&](std::string& j) { j.erase(lastStart(j), (j.size() - lastStart(j)) / 2); }},
      {"zeros at its new size", [&](std::string& j) { j.replace(lastStart(j), j.npos, j.size() - lastStart(j), '\0'); }},
      {"zeros over its first half, its line end kept",
       [&](std::string& j) {
         const std::size_t at = lastStart(j);
         for (std::size_t i = at; i < at + (j.size() - at) / 2; ++i) j[i] = '\0';
       }},
      {"a hole of zeros in it",
       [&](std::string& j) {
         const std::size_t at = lastStart(j) + 4;
         j.replace(at, 8, 8, '\0');
       }},
      {"a wrong sum on it alone", [](std::string& j) { j[j.size() - 2] = j[j.size() - 2] == '0' ? '1' : '0'; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KilledPass(stop);
    std::string journal = tarvo_test::ReadFile(Journal()).value_or("");
    c.tear(journal);
    tarvo_test::WriteFile(Journal(), journal);
    EXPECT_TRUE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
    EXPECT_EQ(Snapshot(), before_);
    EXPECT_FALSE(PassLeft());
  }
  // A header torn while it was written: no step was recorded.
  for (const std::string& header : {std::string("TARVO-INSTALL-JOURNAL 2 0a1"), std::string(41, '\0'),
                                   std::string(40, '\0') + "\n"}) {
    Prepare();
    tarvo_test::WriteFile(Journal(), header);
    EXPECT_TRUE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
    EXPECT_FALSE(PassLeft());
  }
}

// A journal whose every line is whole but which names what no row can reach
// (a path outside the folders, a backup name that leads out of the backup) is
// acted on not at all; a pass never writes such a record in the first place.
TEST_F(InstallTransactionTest, AJournalNamingPathsNoRowReachesActsNowhere) {
  Prepare();
  tarvo_test::ScratchFolder outside;
  const std::string victim = outside.Join("victim.txt");
  tarvo_test::WriteFile(victim, "not the install's");
  const std::string escape = "..\\..\\" + outside.Path().substr(outside.Path().find_last_of('\\') + 1) + "\\victim.txt";
  const std::vector<JournalRecord> planted[] = {
      {{'N', {victim, In("part.tmp"), "17", "0000000000000000"}}},
      {{'B', {victim, In("part.tmp"), "17", "00000000"}}},
      {{'F', {"1", victim}}, {'f', {"1"}}},
      {{'D', {outside.Path()}}},
      {{'M', {victim, In("moved.txt")}}},
      {{'N', {In("..\\..\\victim.txt"), In("p.tmp"), "1", "0000000000000000"}}},
      {{'F', {escape, In("Tarvo.exe")}}, {'f', {escape}}},
      {{'T', {"..\\x", "2147483649", "Software"}}},
      {{'K', {"2147483649", ""}}},
      {{'Q', {In("Tarvo.exe")}}},
  };
  const State before = Snapshot();
  for (const auto& records : planted) {
    SCOPED_TRACE(testing::Message() << "a journal of a " << records[0].kind << " record");
    tarvo_test::WriteFile(backup_ + "1", "kept");
    InstallJournal journal;
    ASSERT_TRUE(journal.Create(Journal()));
    for (const JournalRecord& r : records) ASSERT_TRUE(journal.Append(r));
    journal.Close();
    EXPECT_FALSE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
    EXPECT_EQ(tarvo_test::ReadFile(victim).value_or("(gone)"), "not the install's");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(tarvo_test::ReadFile(Kept() + "\\1").value_or("(gone)"), "kept");
    tarvo_test::RemoveTree(Kept());
  }
  // What a pass would write for such a path is refused before anything is done.
  {
    InstallTransaction tx(backup_, Reachable());
    EXPECT_FALSE(tx.DeleteFile(victim));
    EXPECT_FALSE(tarvo_test::InstallCopy(tx, In("Tarvo.exe"), outside.Join("copied.txt")));
    EXPECT_FALSE(tx.MakeFolderPath(outside.Join("made")));
    EXPECT_FALSE(tx.RenamePath(In("old.dll"), In("..\\old.dll")));
    EXPECT_FALSE(tarvo_test::InstallCopy(tx, In("Tarvo.exe"), In("skin\\..\\..\\x.exe")));
    tx.Rollback();
  }
  EXPECT_EQ(tarvo_test::ReadFile(victim).value_or("(gone)"), "not the install's");
  EXPECT_FALSE(tarvo_test::Exists(outside.Join("copied.txt")));
  EXPECT_FALSE(tarvo_test::Exists(outside.Join("made")));
  EXPECT_EQ(Snapshot(), before);
}

// After a kill at any step, the user puts a file of their own at the path
// where the pass makes a new file (when nothing is there yet) and into the
// folder the pass made: playback leaves both, with the folder that holds
// them, and completes; all else is as before the pass.
TEST_F(InstallTransactionTest, PlaybackLeavesTheUsersFilesAtPathsThePassMade) {
  Baselines();
  int planted = 0;
  for (unsigned n = 0; n < 12; ++n) {
    SCOPED_TRACE(testing::Message() << "stopped after journal step " << n);
    KilledPass(n);
    State expected = before_;
    const std::string made = In("data\\lists\\new.dll");
    if (tarvo_test::Exists(In("data\\lists"))) {
      tarvo_test::WriteFile(In("data\\lists\\mine.txt"), "the user's");
      expected["dir data"] = expected["dir data\\lists"] = "";
      expected["file data\\lists\\mine.txt"] = "the user's";
      if (!tarvo_test::Exists(made)) {
        tarvo_test::WriteFile(made, "the user's own new.dll");
        expected["file data\\lists\\new.dll"] = "the user's own new.dll";
        ++planted;
      }
    }
    EXPECT_TRUE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_FALSE(PassLeft());
  }
  EXPECT_GT(planted, 0) << "no kill fell before the new file was made";
}

// A rename whose old name exists again (the user made it after the kill) is
// not undone over it: the playback says it could not, plays back all the rest,
// keeps the journal and backup aside, and a new pass can begin.
TEST_F(InstallTransactionTest, ARenameBothOfWhoseNamesExistIsReportedNotForced) {
  Baselines();
  KilledPass(FlushesToTheRename());
  ASSERT_TRUE(tarvo_test::Exists(In("addons\\p.txt")));
  tarvo_test::WriteFile(In("plugins\\user.txt"), "made after the kill");
  State expected = before_;
  expected["file plugins\\user.txt"] = "made after the kill";
  expected.erase("file plugins\\p.txt");
  expected["dir addons"] = "";
  expected["file addons\\p.txt"] = "plugin";
  EXPECT_FALSE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
  EXPECT_EQ(Snapshot(), expected);
  EXPECT_FALSE(PassLeft());
  EXPECT_TRUE(tarvo_test::Exists(Kept() + "\\journal"));
  ExpectANewPassRuns();
}

// A saved key tree that does not read whole, cut short before its end or
// changed, is not played back: the key stays as it is, all the rest goes
// back, and the journal and backup are kept aside.
TEST_F(InstallTransactionTest, ADamagedKeyTreeSaveLeavesTheKeyAsItIs) {
  Baselines();
  const struct {
    const char* what;
    void (*damage)(std::string& bytes);
  } cases[] = {
      {"cut before its end", [](std::string& bytes) { bytes.erase(bytes.rfind('\n', bytes.size() - 2) + 1); }},
      {"a byte changed", [](std::string& bytes) { bytes[bytes.size() / 2] ^= 1; }},
  };
  const platform::RegistryHandle user(RegistryRoot::CurrentUser);
  State expected = before_;
  for (auto it = expected.begin(); it != expected.end();) {
    const bool old = it->first.rfind("key Old", 0) == 0 || it->first.rfind("value Old", 0) == 0;
    it = old ? expected.erase(it) : std::next(it);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first kill that fell after the key was saved and deleted.
    std::string save;
    for (unsigned n = 0; n < 200 && save.empty(); ++n) {
      KilledPass(n);
      platform::RegistryHandle old;
      if (user.Open(key_ + "\\Old", old) == platform::kErrorSuccess) continue;
      std::vector<JournalRecord> records;
      InstallJournal::Read(Journal(), records);
      for (const JournalRecord& r : records) {
        if (r.kind == 'T') save = backup_ + r.fields[0];
      }
    }
    ASSERT_FALSE(save.empty()) << "no kill fell after the key's deletion";
    std::string bytes = tarvo_test::ReadFile(save).value_or("");
    c.damage(bytes);
    tarvo_test::WriteFile(save, bytes);
    EXPECT_FALSE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_FALSE(PassLeft());
    EXPECT_TRUE(tarvo_test::Exists(Kept() + "\\journal"));
    tarvo_test::RemoveTree(Kept());
  }
  ExpectANewPassRuns();
}

// No state of the folder stops updates for good: a folder the user removed
// after the kill is made again for what goes back into it, and a playback
// that fails at every start (here: every move) is tried ten times, then kept
// aside so that a new pass can begin.
TEST_F(InstallTransactionTest, NoStateOfTheFolderFreezesUpdates) {
  Baselines();
  const unsigned stop = FlushesToTheRename();
  KilledPass(stop);
  tarvo_test::RemoveTree(In("skin"));
  EXPECT_TRUE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
  EXPECT_EQ(Snapshot(), before_);

  KilledPass(stop);
  const State killed = Snapshot();
  platform::FailFileCallsAfter(platform::FileCall::RemoveFile, 0);
  for (int start = 1; start < 10; ++start) {
    EXPECT_FALSE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
    EXPECT_TRUE(tarvo_test::Exists(Journal())) << "start " << start;
  }
  EXPECT_FALSE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
  platform::ResetFileFaults();
  EXPECT_FALSE(PassLeft());
  EXPECT_TRUE(tarvo_test::Exists(Kept() + "\\journal"));
  EXPECT_NE(Snapshot(), killed) << "the steps that could be undone were not";
  ExpectANewPassRuns();
}

// Part files that a pass whose journal was kept aside left beside its targets
// take no names from a later pass, which copies around them and leaves them.
TEST_F(InstallTransactionTest, PartFilesOfAnEarlierPassAreLeftAndAvoided) {
  Baselines();
  Prepare();
  State expected = after_;
  for (int n = 1; n < 10; ++n) {
    const std::string name = "~tarvo" + std::to_string(n) + ".tmp";
    tarvo_test::WriteFile(In(name), "left part " + std::to_string(n));
    expected["file " + name] = "left part " + std::to_string(n);
  }
  {
    InstallTransaction tx(backup_, Reachable());
    ASSERT_TRUE(RunPass(tx));
    ASSERT_TRUE(tx.Commit());
  }
  EXPECT_EQ(Snapshot(), expected);
}

// A file the pass made goes at playback only while it is that file: by size
// and CRC-32 for a file the pass moved in, by size and FNV-1a for one copied
// in by an earlier build (its journal may be played back by this one).
TEST_F(InstallTransactionTest, PlaybackRemovesAMadeFileOnlyWhileItIsTheOneMade) {
  Prepare();
  const std::string made = In("made.dll");
  const std::string bytes = "the pass's made.dll";
  char fnv[17];
  std::snprintf(fnv, sizeof fnv, "%016llx", static_cast<unsigned long long>(Fnv64(bytes.data(), bytes.size())));
  tarvo_test::WriteFile(made, bytes);
  FileIdentity identity;
  ASSERT_TRUE(ReadFileIdentity(made, identity));
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(identity.crc));
  const std::string size = std::to_string(bytes.size());
  struct Case {
    char kind;
    std::string size, hash, content;
    bool removed;
  } cases[] = {
      {'B', size, crc, bytes, true},
      {'N', size, fnv, bytes, true},
      {'B', size, crc, "the user's made.dl!", false},  // the same size, other bytes
      {'N', size, fnv, "the user's made.dl!", false},
      {'B', "3", crc, bytes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " record, " << c.content);
    tarvo_test::WriteFile(made, c.content);
    tarvo_test::WriteFile(In("~tarvo1.tmp"), "part");
    tarvo_test::WriteFile(backup_ + "1", "a backup file");  // and with it the folder
    InstallJournal journal;
    ASSERT_TRUE(journal.Create(Journal()));
    ASSERT_TRUE(journal.Append({c.kind, {made, In("~tarvo1.tmp"), c.size, c.hash}}));
    journal.Close();
    EXPECT_TRUE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
    EXPECT_EQ(tarvo_test::Exists(made), !c.removed);
    EXPECT_FALSE(tarvo_test::Exists(In("~tarvo1.tmp"))) << "the part file is the pass's own";
    EXPECT_FALSE(PassLeft());
  }
}

// The source of a COPY row is moved in below the program's folder (the one
// that holds the backup): the update folder no longer holds it. Into a folder
// elsewhere (a system folder) it is copied, so that the new file is made by
// that folder's rules. Either way a playback leaves no new file.
TEST_F(InstallTransactionTest, AnInstalledFileIsMovedInBelowTheProgramAndCopiedElsewhere) {
  tarvo_test::ScratchFolder system;
  const struct {
    const char* name;
    std::string destination;
    bool moved;
  } cases[] = {
      {"below the program's folder", In("data\\new.dll"), true},
      {"a system folder", system.Join("new.dll"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare();
    const State before = Snapshot();
    const std::string source = scratch_.Join("source\\new.dll");
    ASSERT_TRUE(tarvo_test::Exists(source));
    {
      InstallTransaction tx(backup_, {scratch_.Path(), system.Path()});
      ASSERT_TRUE(tarvo_test::InstallCopy(tx, source, c.destination));
      EXPECT_EQ(tarvo_test::Exists(source), !c.moved);
      EXPECT_EQ(tarvo_test::ReadFile(c.destination).value_or("(none)"), "new component");
      tx.Rollback();
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(tarvo_test::Exists(c.destination));
  }
}

TEST_F(InstallTransactionTest, NothingLeftOverIsNothingToDo) {
  EXPECT_TRUE(InstallTransaction::RecoverInterrupted(backup_, Reachable()));
  EXPECT_TRUE(InstallTransaction::RecoverInterrupted(""));
}

}  // namespace

// A target's folder is read once per pass. A file that someone else puts at a
// later target after that reading is not seen: the step onto it fails (a move
// never replaces), and that file stays as it was, also through the playback.
// (The free names beside the targets, "~tarvoN.tmp", are the updater's own:
// only a pass, which holds the updater's lock, makes them, and those an earlier
// pass left are in the listing.)
TEST_F(InstallTransactionTest, AFileMadeBehindThePassAtItsTargetFailsTheStepAndStays) {
  tarvo_test::ScratchFolder sources;
  tarvo_test::WriteFile(sources.Join("first.dll"), "first");
  tarvo_test::WriteFile(sources.Join("second.dll"), "second");
  InstallTransaction tx(backup_, {scratch_.Path(), sources.Path()});
  ASSERT_TRUE(tarvo_test::InstallCopy(tx, sources.Join("first.dll"), In("first.dll")));
  tarvo_test::WriteFile(In("second.dll"), "someone else's");
  EXPECT_FALSE(tarvo_test::InstallCopy(tx, sources.Join("second.dll"), In("second.dll")));
  EXPECT_EQ(tarvo_test::ReadFile(In("second.dll")).value_or("(none)"), "someone else's");
  EXPECT_EQ(tarvo_test::ReadFile(sources.Join("second.dll")).value_or("(none)"), "second");
  tx.Rollback();
  EXPECT_FALSE(tarvo_test::Exists(In("first.dll")));
  EXPECT_EQ(tarvo_test::ReadFile(In("second.dll")).value_or("(none)"), "someone else's");
}
