// Whole scripts over a real install folder and a real update folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "runner_fixture.h"
#include "support/scratch.h"
#include "platform/fs.h"
#include "update/common/file_helpers.h"
#include "update/common/pass_outcome.h"
#include "update/common/program_folders.h"
#include "update/document/update_info.h"
#include "update/install/install_runner.h"
#include "update/install/install_settings.h"

namespace {

using tarvo_test::Exists;
using tarvo_test::IsFolder;
using tarvo_test::ReadFile;
using Paths = std::vector<std::string>;

// Setup entries: "U:" puts the entry below the update folder, otherwise it is
// below the install folder; a trailing "\" makes a folder, a trailing "!" a
// read-only file. A file holds its own entry text (without the "!").
struct ScriptCase {
  // Used only to label failures, through SCOPED_TRACE and the messages in Check.
  const char* name;
  // Becomes the section header of the script and also picks the row list that Check reads. A name
  // other than FOLDER or FILES selects m_aRegistry.
  const char* section;
  std::string row;  // "{T}" stands for <TARGETDIR>\<install folder>
  Paths setup;
  // Expected state of the first row only, since Check looks at position 0. A case that needs a
  // second row has to be a test of its own.
  bool done;
  // The text is split at the first "=", so a path in this list cannot contain that character.
  Paths present;  // "path=text" also checks the file's bytes
  Paths absent;
};

// Runs table cases: each one lays out both folders, runs a script of one row and compares the
// row's mark and the files left behind.
class RunnerFilesTest : public RunnerTest {
 protected:
  // "U:a.bmp" becomes update_ + "a.bmp", while "skin\a.bmp" becomes the same path below install_.
  // The prefix is dropped here only, so it still appears in the text that Prepare writes into the
  // file.
  std::string Path(const std::string& entry) const {
    return entry.compare(0, 2, "U:") == 0 ? Update(entry.substr(2)) : Installed(entry);
  }

  // Only {T} is filled in. The <TARGETDIR> that comes with it stays in the row for the runner to
  // expand, so each case exercises that step too.
  std::string Fill(const std::string& row) const { return ReplaceAll(row, "{T}", Target()); }

  // Entries must not be empty, because back() is read at once. They are created in list order.
  void Prepare(const Paths& setup) {
    // Taken by value because the "!" is cut off below, while the case itself stays const.
    for (std::string entry : setup) {
      if (entry.back() == '\\') {
        std::error_code ec;
        std::filesystem::create_directories(tarvo_test::ToNative(Path(entry)), ec);
        continue;
      }
      const bool readOnly = entry.back() == '!';
      if (readOnly) entry.pop_back();
      // The text names the origin of the bytes. After a copy, skin\a.bmp holding "U:a.bmp" proves
      // that the update file replaced the old target, which held "skin\a.bmp".
      tarvo_test::WriteFile(Path(entry), entry);
      if (readOnly) {
        std::error_code ec;
        // perm_options::remove takes away just the three write bits and leaves the other
        // permissions as they were, which is what makes the file read-only.
        std::filesystem::permissions(tarvo_test::ToNative(Path(entry)), std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove, ec);
      }
    }
  }

  // Compares the outcome of one case with the real folders. The EXPECT macros let the remaining
  // entries be checked after a mismatch, so one run reports everything that is off in a case.
  void Check(const ScriptCase& c, const std::vector<std::string>& rows) {
    EXPECT_EQ(IsDone(rows, 0), c.done) << c.name << ": " << rows[0];
    for (const std::string& entry : c.present) {
      // Without an "=" this is npos, and substr(0, npos) below then yields the whole entry, so
      // only existence is checked.
      const std::size_t equals = entry.find('=');
      const std::string path = Path(entry.substr(0, equals));
      EXPECT_TRUE(Exists(path)) << c.name << ": " << path;
      if (equals != std::string::npos) {
        // A file that cannot be read compares as "(unreadable)" and fails with a readable message
        // instead of dereferencing an empty optional.
        EXPECT_EQ(ReadFile(path).value_or("(unreadable)"), entry.substr(equals + 1)) << c.name << ": " << path;
      }
    }
    for (const std::string& entry : c.absent) {
      EXPECT_FALSE(Exists(Path(entry))) << c.name << ": " << Path(entry);
    }
  }

  // All cases share one fixture, so SetUp runs once for the whole table and the loop must restore
  // the starting state itself: no open transaction, an empty install folder and an empty update
  // folder.
  void RunCases(const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) {
      SCOPED_TRACE(c.name);
      transaction_.reset();  // the last case's pass is played back before its files go
      tarvo_test::RemoveTree(install_);
      // update_ ends in a backslash. The last character is dropped so that the path names the
      // folder itself.
      tarvo_test::RemoveTree(update_.substr(0, update_.size() - 1));
      std::error_code ec;
      std::filesystem::create_directories(tarvo_test::ToNative(install_), ec);
      std::filesystem::create_directories(tarvo_test::ToNative(update_), ec);
      // The files must be in place before RunScript, which lists the update folder and counts what
      // it finds there as brought. A source added later would not be tried.
      Prepare(c.setup);
      UpdateInfo& info = RunScript(std::string("[Main]\nDOWNLOADURL=u\n[") + c.section + "]\n" + Fill(c.row) + "\n");
      const std::string section = c.section;
      // The reference from RunScript stays valid here because no other script is parsed before the
      // check.
      Check(c, section == "FOLDER" ? info.m_aFolder : section == "FILES" ? info.m_aFiles : info.m_aRegistry);
    }
  }
};

TEST_F(RunnerFilesTest, FolderRows) {
  RunCases({
      {"create three levels", "FOLDER", "CREATE={T}\\a\\b\\c", {}, true, {"a\\b\\c\\"}, {}},
      {"create with a trailing backslash", "FOLDER", "CREATE={T}\\a\\", {}, true, {"a\\"}, {}},
      {"create with a trailing comma", "FOLDER", "CREATE={T}\\a,", {}, true, {"a\\"}, {}},
      {"create an existing folder", "FOLDER", "CREATE={T}\\a", {"a\\f.txt"}, true, {"a\\f.txt=a\\f.txt"}, {}},
      {"delete a tree of empty folders", "FOLDER", "DELETE={T}\\tree", {"tree\\x\\", "tree\\y\\z\\"}, true, {},
       {"tree"}},
      // What the user put in a folder the release drops stays, and so does the folder.
      {"delete a tree that holds a file", "FOLDER", "DELETE={T}\\tree", {"tree\\x\\f.txt", "tree\\y\\"}, true,
       {"tree\\x\\f.txt=tree\\x\\f.txt", "tree\\y\\"}, {}},
      {"delete a file of the folder's name", "FOLDER", "DELETE={T}\\tree", {"tree"}, true, {"tree=tree"}, {}},
      {"delete a missing folder", "FOLDER", "DELETE={T}\\missing", {}, true, {}, {"missing"}},
      {"delete in a missing folder", "FOLDER", "DELETE={T}\\missing\\sub", {}, true, {}, {"missing"}},
      {"rename a folder", "FOLDER", "CHANGE={T}\\old,{T}\\new", {"old\\f.txt"}, true, {"new\\f.txt=old\\f.txt"},
       {"old"}},
      {"rename a file into a folder", "FOLDER", "CHANGE={T}\\a.txt,{T}\\sub\\b.txt", {"a.txt", "sub\\"}, true,
       {"sub\\b.txt=a.txt"}, {"a.txt"}},
      {"rename onto an existing folder", "FOLDER", "CHANGE={T}\\old,{T}\\new", {"old\\f.txt", "new\\g.txt"}, false,
       {"old\\f.txt", "new\\g.txt"}, {"new\\f.txt"}},
      {"rename onto an existing file", "FOLDER", "CHANGE={T}\\a.txt,{T}\\b.txt", {"a.txt", "b.txt"}, false,
       {"a.txt=a.txt", "b.txt=b.txt"}, {}},
      {"rename a missing path", "FOLDER", "CHANGE={T}\\missing,{T}\\new", {}, false, {}, {"new"}},
  });
}

// COPY behaves as a move: the successful cases list the source as absent afterwards. A missing
// file counts as done for DELETE here, unlike a missing folder for the DELETE of FOLDER. Rows with
// an empty file name stay undone and must not touch the folder they name.
TEST_F(RunnerFilesTest, FilesRows) {
  RunCases({
      {"copy into a new folder", "FILES", "COPY={T}\\skin,a.bmp", {"U:a.bmp"}, true, {"skin\\a.bmp=U:a.bmp"},
       {"U:a.bmp"}},
      {"copy over a read-only target", "FILES", "COPY={T}\\skin,a.bmp", {"U:a.bmp", "skin\\a.bmp!"}, true,
       {"skin\\a.bmp=U:a.bmp"}, {"U:a.bmp"}},
      {"copy from a sub-folder of the archive", "FILES", "COPY={T},sub\\a.dll", {"U:sub\\a.dll"}, true,
       {"sub\\a.dll=U:sub\\a.dll"}, {"U:sub\\a.dll"}},
      {"copy a missing source", "FILES", "COPY={T},none.txt", {}, false, {}, {"none.txt"}},
      {"copy without a file name", "FILES", "COPY={T}\\x,", {"U:a.txt"}, false, {"U:a.txt"}, {"x"}},
      {"copy onto a folder", "FILES", "COPY={T},dir", {"U:dir", "dir\\"}, false, {"U:dir=U:dir"}, {}},
      {"delete a file", "FILES", "DELETE={T},a.txt", {"a.txt", "b.txt"}, true, {"b.txt"}, {"a.txt"}},
      {"delete a read-only file", "FILES", "DELETE={T}\\sub,a.txt", {"sub\\a.txt!"}, true, {"sub\\"},
       {"sub\\a.txt"}},
      {"delete a missing file", "FILES", "DELETE={T},none.txt", {}, true, {}, {}},
      {"delete without a file name", "FILES", "DELETE={T}\\sub,", {"sub\\"}, false, {"sub\\"}, {}},
  });
}

// The release drops a folder the user put files in: the pass completes, the
// folder and the files stay, and the outcome report names them.
TEST_F(RunnerFilesTest, AFolderTheReleaseDropsKeepsTheUsersFilesAndSaysSo) {
  ClearOutcome();
  tarvo_test::WriteFile(Installed("screenshots\\mine.png"), "mine");
  tarvo_test::WriteFile(Installed("screenshots\\2026\\b.png"), "b");
  UpdateInfo& info = RunScript("[Main]\nDOWNLOADURL=u\n[FOLDER]\nDELETE=" + Target() + "\\screenshots\n");
  EXPECT_TRUE(IsDone(info.m_aFolder, 0));
  EXPECT_TRUE(Finish());
  EXPECT_EQ("mine", ReadFile(Installed("screenshots\\mine.png")).value_or(""));
  EXPECT_EQ("b", ReadFile(Installed("screenshots\\2026\\b.png")).value_or(""));
  std::string kept;
  for (const std::string& line : OutcomeLines()) {
    if (line.compare(0, 13, "folder kept: ") == 0) kept = line;
  }
  const std::string prefix = "folder kept: " + Installed("screenshots") + " holds files the update does not know: ";
  EXPECT_EQ(prefix, kept.substr(0, prefix.size())) << kept;
  EXPECT_NE(std::string::npos, kept.find("mine.png")) << kept;
  EXPECT_NE(std::string::npos, kept.find("2026\\b.png")) << kept;
}

// An empty folder chain below a folder the release drops, deeper than an
// install may record, stops no pass: the row is done and the chain stays.
TEST_F(RunnerFilesTest, AFolderTheReleaseDropsWithAChainTooDeepToRecordStays) {
  ClearOutcome();
  std::string deep = "screenshots";
  while (Installed(deep).size() < 300) deep += "\\" + std::string(40, 'd');
  ASSERT_TRUE(MakeFolderPath(Installed(deep)));
  UpdateInfo& info = RunScript("[Main]\nDOWNLOADURL=u\n[FOLDER]\nDELETE=" + Target() + "\\screenshots\n");
  EXPECT_TRUE(IsDone(info.m_aFolder, 0));
  EXPECT_TRUE(Finish());
  EXPECT_TRUE(platform::QueryPath(Installed(deep)).folder);
  bool noted = false;
  for (const std::string& line : OutcomeLines()) {
    noted = noted || line == "folder kept: " + Installed("screenshots") +
                                 " holds folders deeper than an install may record; left as it is";
  }
  EXPECT_TRUE(noted);
}

// An installed path as long as the system allows (259 bytes) installs: its
// copy in the update folder is longer, and so is the part file the
// transaction places beside the target first.
TEST_F(RunnerFilesTest, AnInstalledPathOfTheLongestKindInstalls) {
  const std::string folder(259 - Installed("").size() - 2, 'p');
  ASSERT_LE(folder.size(), 255u);
  const std::string relative = folder + "\\a";
  ASSERT_EQ(259u, Installed(relative).size());
  ASSERT_TRUE(MakeFolderPath(Update(folder)));
  {
    platform::File source = platform::File::CreateWrite(Update(relative), platform::File::Share::None);
    ASSERT_TRUE(source.IsOpen() && source.Write("long", 4));
  }
  UpdateInfo& info = RunScript("[Main]\nDOWNLOADURL=u\n[FILES]\nCOPY=" + Target() + "," + relative + "\n");
  EXPECT_TRUE(IsDone(info.m_aFiles, 0));
  EXPECT_TRUE(Finish());
  platform::File installed = platform::File::OpenRead(Installed(relative), platform::File::Share::All);
  EXPECT_EQ(4, installed.Size());
}

// Covers input that must be ignored, in whole or in part. The rows with too many fields still
// create "a" from their first field, and "b" shows that later fields have no effect. The row that
// arrives as DONE= counts as done by its prefix alone, so the absent "a" is what proves that
// nothing ran.
TEST_F(RunnerFilesTest, RowsThatDoNothing) {
  // Far longer than a file system accepts for one name, so the folder cannot be created and the
  // row must stay undone.
  const std::string longName(100 * 1024, 'x');
  // Grows by one short field at a time, so this row is long through its number of fields, whereas
  // longName is one huge field.
  std::string manyFields = "CREATE={T}\\a";
  while (manyFields.size() < 100 * 1024) manyFields += ",{T}\\b";
  RunCases({
      {"more than five fields", "FOLDER", "CREATE={T}\\a,{T}\\b,c,d,e,f,g", {}, true, {"a\\"}, {"b"}},
      {"a 100 KiB row of fields", "FOLDER", manyFields, {}, true, {"a\\"}, {"b"}},
      {"a 100 KiB folder name", "FOLDER", "CREATE={T}\\" + longName, {}, false, {}, {}},
      {"an empty argument", "FOLDER", "CREATE=", {}, false, {}, {}},
      {"an unknown keyword", "FOLDER", "MAKE={T}\\a", {}, false, {}, {"a"}},
      {"keywords are case-sensitive", "FOLDER", "create={T}\\a", {}, false, {}, {"a"}},
      {"a FILES keyword in FOLDER", "FOLDER", "COPY={T},a.txt", {"U:a.txt"}, false, {"U:a.txt"}, {"a.txt"}},
      {"a FOLDER keyword in FILES", "FILES", "CREATE={T}\\a", {}, false, {}, {"a"}},
      {"a FOLDER DELETE keyword in FILES deletes no tree", "FILES", "DELETE={T}\\tree", {"tree\\x\\"}, false,
       {"tree\\x\\"}, {}},
      {"a row the document marked done", "FOLDER", "DONE={T}\\a", {}, true, {}, {"a"}},
      {"a ; ends the row", "FOLDER", "CREATE={T}\\a;\\b", {}, true, {"a\\"}, {"a\\b"}},
  });
}

// The script names its sections in the order REGISTRY, FILES, FOLDER, the reverse of the expected
// run. A runner that simply followed the text would therefore fail.
TEST_F(RunnerFilesTest, SectionsRunFolderThenFilesThenRegistry) {
  // FOLDER DELETE only succeeds while the tree is empty, that is before the
  // FILES row puts a file in it.
  std::error_code ec;
  // The folder has to exist beforehand, because deleting a missing folder leaves a FOLDER row
  // undone.
  std::filesystem::create_directories(tarvo_test::ToNative(Installed("d")), ec);
  tarvo_test::WriteFile(Update("a.txt"), "a");
  // This test never creates the key. DELKEY of a missing key still counts as done, so the row
  // serves just to show when its section runs.
  const std::string key = "HKCU\\Software\\TarvoTest\\" + installName_;
  UpdateInfo& info = RunScript("[REGISTRY]\nDELKEY=" + key + "\n[FILES]\nCOPY=" + Target() +
                               "\\d,a.txt\n[Main]\nDOWNLOADURL=u\n[FOLDER]\nDELETE=" + Target() + "\\d\n");
  EXPECT_TRUE(IsDone(info.m_aFolder, 0));
  EXPECT_TRUE(IsDone(info.m_aRegistry, 0));
  EXPECT_TRUE(IsDone(info.m_aFiles, 0));
  // The copy brings "d" back after the FOLDER row removed it, so both rows can be done in the same
  // run.
  EXPECT_EQ(ReadFile(Installed("d\\a.txt")).value_or(""), "a");
  std::vector<std::string> order;
  for (const std::string& text : Traces()) {
    // The prefix is 13 characters with its blank. It keeps the line that announces each row and
    // drops the "UpOperation Result" lines between them.
    if (text.compare(0, 13, "OnUpgradeNow ") == 0) order.push_back(text);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"OnUpgradeNow : 4 DELETE\n", "OnUpgradeNow : 5 COPY\n",
                                             "OnUpgradeNow : 6 DELKEY\n"}));
}

TEST_F(RunnerFilesTest, TraceOfACopyRow) {
  tarvo_test::WriteFile(Update("a.txt"), "new");
  RunScript("[FILES]\nCOPY=" + Target() + ",a.txt\nCOPY=" + Target() + ",missing.txt\nPASTE=x,y\n");
  const std::string source = Update("a.txt");
  // The COPY rows run as one group: each row is named, then the results come.
  EXPECT_EQ(Traces(), (std::vector<std::string>{
                          "OnUpgradeNow : 5 COPY\n",
                          "OnUpgradeNow : 5 COPY\n",  // no archive brought it: not tried
                          // The copy; the source, moved into place, is not looked for again.
                          "UpOperation Result : 1(" + source + ")\n",
                          "OnUpgradeNow : 5 PASTE\n",
                      }));
}

TEST_F(RunnerFilesTest, SecondRunOfModeFiveTriesOnlyWhatFailed) {
  const std::string script = "[" + installName_ + "]\nOPT_VERSION=7\nDOWN_OPT_URL=o\nDOWN_DAT_URL=d\n[FILES]\nCOPY=" + Target() +
                             ",opt.txt\nCOPY=" + Target() + "\\config,tarvo.dat\n[FOLDER]\nCREATE=" + Target() +
                             "\\logs\n";
  // The option archive brings opt.txt only.
  tarvo_test::WriteFile(Update("opt.txt"), "option data");
  UpdateInfo& info = RunScript(script, UpdateMode::kOptionAndDataFile);
  EXPECT_TRUE(IsDone(info.m_aFolder, 0));
  EXPECT_TRUE(IsDone(info.m_aFiles, 0));
  EXPECT_FALSE(IsDone(info.m_aFiles, 1));
  EXPECT_EQ(ReadFile(Installed("opt.txt")).value_or(""), "option data");
  tarvo_test::RemoveTree(Installed("logs"));

  // The data archive brings tarvo.dat, and by chance another opt.txt, which the
  // done row must leave alone.
  tarvo_test::WriteFile(Update("tarvo.dat"), "data file");
  tarvo_test::WriteFile(Update("opt.txt"), "not this one");
  RunAgain();
  EXPECT_TRUE(IsDone(info.m_aFiles, 1));
  EXPECT_EQ(ReadFile(Installed("config\\tarvo.dat")).value_or(""), "data file");
  EXPECT_FALSE(Exists(Update("tarvo.dat")));
  EXPECT_EQ(ReadFile(Installed("opt.txt")).value_or(""), "option data");
  EXPECT_TRUE(Exists(Update("opt.txt")));
  EXPECT_FALSE(Exists(Installed("logs"))) << "a done FOLDER row ran again";
  // The last run left no row failed: the pass is installed.
  EXPECT_TRUE(complete_);
  EXPECT_TRUE(Finish());
}

// The fixture works out the folder from the executable's path by itself. If the two differed, the
// other tests would put their files where the runner does not look.
TEST_F(RunnerFilesTest, UpdateFolderIsBesideTheProgram) { EXPECT_EQ(UpdateFolderPath(), update_); }

// A null record must give false before any row is announced. The test passes its own transaction
// because transaction_ is still null until RunScript is called.
TEST_F(RunnerFilesTest, NoRecordDoesNothing) {
  InstallTransaction transaction(backup_);
  PassFiles brought;
  EXPECT_FALSE(OnUpgradeNow(nullptr, transaction, brought));
  EXPECT_TRUE(Traces().empty());
}

}  // namespace

namespace {

// A COPY whose source no archive of the pass brought is not this pass's to do
// (the data file's row in a pass of option data only); a COPY whose source is
// there but cannot be put in place fails the pass.
TEST_F(RunnerFilesTest, OnlyRowsThatCouldRunDecideThePass) {
  // The update folder is empty, so the pass brought nothing. The row stays undone, yet neither the
  // run nor Finish counts that as a failure.
  RunScript("[FILES]\nCOPY=" + Target() + ",never.txt\n");
  EXPECT_TRUE(complete_);
  EXPECT_TRUE(Finish());

  // BringUpdateFolder counts the folder "dir" as well as the file inside it. The row thus names
  // something that was brought, is tried, and fails because a folder cannot be copied as a file.
  tarvo_test::WriteFile(Update("dir\\inside.txt"), "a folder where a file should come");
  RunScript("[FILES]\nCOPY=" + Target() + ",dir\n");
  EXPECT_FALSE(complete_);
  EXPECT_FALSE(Finish());
}

}  // namespace

namespace {

// What lies in the update folder without an archive of this pass having
// brought it (a killed or failed pass's leftovers) is never installed; and a
// pass whose archives brought files none of which a COPY row took installed
// nothing it was meant to, which is a failure, not a success.
TEST_F(RunnerFilesTest, OnlyWhatThisPassBroughtIsInstalled) {
  tarvo_test::WriteFile(Update("left.dll"), "left by a killed pass");
  tarvo_test::WriteFile(Update("sub\\old.txt"), "left by a failed pass");
  tarvo_test::WriteFile(Update("new.txt"), "brought");
  leftovers_ = {Update("left.dll"), Update("sub\\old.txt")};
  RunScript("[FILES]\nCOPY=" + Target() + ",left.dll\nCOPY=" + Target() + ",sub\\old.txt\nCOPY=" + Target() +
            ",new.txt\n");
  EXPECT_TRUE(complete_);
  EXPECT_TRUE(Finish());
  EXPECT_FALSE(tarvo_test::Exists(Installed("left.dll")));
  EXPECT_FALSE(tarvo_test::Exists(Installed("sub\\old.txt")));
  EXPECT_EQ(ReadFile(Installed("new.txt")).value_or(""), "brought");

  struct Case {
    const char* name;
    std::vector<std::string> leftovers;
    bool installed;
  };
  const Case cases[] = {
      {"the archive's paths do not match the rows", {}, false},
      {"only leftovers match the rows", {"notes.txt"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarvo_test::RemoveTree(update_.substr(0, update_.size() - 1));
    tarvo_test::WriteFile(Update("Tarvo11\\notes.txt"), "in a folder the rows do not name");
    leftovers_.clear();
    for (const std::string& name : c.leftovers) {
      tarvo_test::WriteFile(Update(name), "left");
      leftovers_.push_back(Update(name));
    }
    RunScript("[" + installName_ + "]\nVERSION=1.1\n[FILES]\nCOPY=" + Target() + ",notes.txt\n", UpdateMode::kProgram);
    EXPECT_TRUE(complete_) << "no row failed";
    EXPECT_EQ(Finish(), c.installed);
    EXPECT_FALSE(tarvo_test::Exists(Installed("notes.txt")));
    EXPECT_EQ(ReadProgramVersion(installName_), "") << "a version was recorded for nothing installed";
  }
}

}  // namespace
