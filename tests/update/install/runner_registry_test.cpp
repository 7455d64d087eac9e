// REGISTRY rows against the real registry (the store of the platform layer
// natively), and the versions recorded at the end of a run.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/fs.h"
#include "platform/registry.h"
#include "support/scratch.h"
#include "runner_fixture.h"
#include "support/registry_fixture.h"
#include "update/document/update_info.h"
#include "update/install/install_settings.h"

namespace {

using tarvo_test::KeyPresent;
using tarvo_test::ReadRaw;
using tarvo_test::StoredDword;
using tarvo_test::StoredString;

// Rows write under the current user's hive, where the test's own key lives.
constexpr platform::RegistryRoot kUser = platform::RegistryRoot::CurrentUser;

// Adds a registry key of the test's own to the folders of RunnerTest, so that rows can create and
// delete keys below it.
class RunnerRegistryTest : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    // The path is relative to the hive. Rows need the root in front, as in "HKCU\" + base_, while
    // the platform calls take kUser and the bare path.
    base_ = keys_.Path(kUser);
    platform::RegistryHandle key;
    // Created up front because some cases check that this key is still there after a deletion.
    platform::RegistryHandle(kUser).Create(base_, key);
  }

  // Value name under the test key; the empty name means the key alone.
  void ExpectValue(const std::string& subKey, const std::string& name, std::uint32_t type, const std::string& data,
                   const std::string& what) {
    // Reads the stored form, so the type and exact bytes are compared and not just the text.
    // Callers pass type 1 with StoredString and type 4 with StoredDword.
    const tarvo_test::RawValue value = ReadRaw(kUser, subKey, name);
    EXPECT_EQ(value.status, platform::kErrorSuccess) << what;
    EXPECT_EQ(value.type, type) << what;
    EXPECT_EQ(value.data, data) << what;
  }

  // Creates the whole path in one call, missing parents included. A failed ASSERT leaves only this
  // helper, and the calling test continues.
  void MakeValue(const std::string& subKey, const std::string& name, const std::string& text) {
    platform::RegistryHandle key;
    ASSERT_EQ(platform::RegistryHandle(kUser).Create(subKey, key), platform::kErrorSuccess);
    ASSERT_EQ(key.SetString(name, text), platform::kErrorSuccess);
  }

  tarvo_test::TestKey keys_;
  std::string base_;  // Software\TarvoTest\<unique> below HKEY_CURRENT_USER
};

struct RegistryCase {
  const char* name;
  const char* section;
  std::string row;  // "{K}" stands for HKCU\<test key>
  bool done;
  // Runs after the row's mark was compared. The lambdas capture the test's locals by reference, so
  // they can be called only while that test is running.
  std::function<void()> check;
};

// The cases share one set of prepared keys. Finish is never called, so each pass stays open until
// the next RunScript ends it, and a case has to be checked before the next one starts.
TEST_F(RunnerRegistryTest, Rows) {
  const std::string K = "HKCU\\" + base_;
  const std::string program = program_;
  // Puts a value three levels down, and the next line puts one directly in Old. DELKEY therefore
  // has to remove a key that holds both sub-keys and values.
  MakeValue(base_ + "\\Old\\Deep\\Deeper", "v", "x");
  MakeValue(base_ + "\\Old", "w", "y");
  MakeValue(base_ + "\\Vals", "gone", "x");
  MakeValue(base_ + "\\Vals", "kept", "y");
  const RegistryCase cases[] = {
      {"add a key", "REGISTRY", "ADDKEY={K}\\New\\Sub", true, [&] { EXPECT_TRUE(KeyPresent(kUser, base_ + "\\New\\Sub")); }},
      {"add an existing key keeps its values", "REGISTRY", "ADDKEY={K}\\Vals", true,
       [&] { ExpectValue(base_ + "\\Vals", "kept", 1, StoredString("y"), "kept"); }},
      {"delete a key with sub-keys and values", "REGISTRY", "DELKEY={K}\\Old", true,
       [&] {
         EXPECT_FALSE(KeyPresent(kUser, base_ + "\\Old"));
         // The deletion must stop at the named key and leave its parent.
         EXPECT_TRUE(KeyPresent(kUser, base_));
       }},
      {"delete a missing key", "REGISTRY", "DELKEY={K}\\Never", true, [] {}},
      {"a number", "REGISTRY", "ADDVAL={K}\\Data,Count,NUM:42", true,
       [&] { ExpectValue(base_ + "\\Data", "Count", 4, StoredDword(42), "Count"); }},
      {"NUM without a number", "REGISTRY", "ADDVAL={K}\\Data,Zero,NUM", true,
       [&] { ExpectValue(base_ + "\\Data", "Zero", 4, StoredDword(0), "Zero"); }},
      {"a quoted command line keeps its quotes and its ;", "REGISTRY",
       "ADDVAL={K}\\Run,Tarvo,\"<TARGETDIR>\\a;b\\Tarvo.exe\" /a;note", true,
       [&] {
         // The ";" between the quotes is data, while the one after /a ends the row, so "note" is
         // dropped. <TARGETDIR> is expanded in the data, in contrast to key texts and value names,
         // which are stored literally.
         ExpectValue(base_ + "\\Run", "Tarvo", 1, StoredString("\"" + program + "\\a;b\\Tarvo.exe\" /a"), "Tarvo");
       }},
      {"data is cut at a comma", "REGISTRY", "ADDVAL={K}\\Data,Cut,a,b", true,
       [&] { ExpectValue(base_ + "\\Data", "Cut", 1, StoredString("a"), "Cut"); }},
      {"no placeholders in key texts and value names", "REGISTRY", "ADDVAL={K}\\<TARGETDIR>,<WINDIR>,x", true,
       [&] { ExpectValue(base_ + "\\<TARGETDIR>", "<WINDIR>", 1, StoredString("x"), "literal names"); }},
      {"delete a value", "REGISTRY", "DELVAL={K}\\Vals,gone", true,
       [&] {
         EXPECT_NE(ReadRaw(kUser, base_ + "\\Vals", "gone").status, platform::kErrorSuccess);
         // Its neighbour in the same key must survive, which tells deleting a value from deleting
         // the key.
         ExpectValue(base_ + "\\Vals", "kept", 1, StoredString("y"), "kept");
       }},
      {"delete a missing value", "REGISTRY", "DELVAL={K}\\Never,none", true,
       [&] { EXPECT_FALSE(KeyPresent(kUser, base_ + "\\Never")); }},
      {"an unknown root is the current user's", "REGISTRY", "ADDKEY=HKXX\\" + base_ + "\\Unknown", true,
       [&] { EXPECT_TRUE(KeyPresent(kUser, base_ + "\\Unknown")); }},
      {"a root is never deleted", "REGISTRY", "DELKEY=HKCU\\", false,
       [&] { EXPECT_TRUE(KeyPresent(kUser, base_)); }},
      {"a REGISTRY keyword in FILES", "FILES", "ADDKEY={K}\\Files", false,
       [&] { EXPECT_FALSE(KeyPresent(kUser, base_ + "\\Files")); }},
      {"a lower-case keyword", "REGISTRY", "addkey={K}\\Lower", false,
       [&] { EXPECT_FALSE(KeyPresent(kUser, base_ + "\\Lower")); }},
  };
  for (const RegistryCase& c : cases) {
    // {K} is filled in before parsing, so the runner sees an ordinary root and path. The HKXX case
    // spells out its path because it needs a different root.
    const std::string row = ReplaceAll(c.row, "{K}", K);
    UpdateInfo& info = RunScript(std::string("[") + c.section + "]\n" + row + "\n");
    const std::string section = c.section;
    // Refers into the current record, which the next RunScript replaces.
    const auto& rows = section == "FILES" ? info.m_aFiles : info.m_aRegistry;
    EXPECT_EQ(IsDone(rows, 0), c.done) << c.name << ": " << rows[0];
    c.check();
  }
}

// The versions land in HKCU\Software\Tarvo\Install; the test's own section name
// keeps its values apart, and the fixture removes them afterwards.
// Only a pass whose last run left every row done records a version; a
// failing row plays the pass back and keeps the installed version.
TEST_F(RunnerRegistryTest, VersionWrittenByModeOnlyWhenEveryRowIsDone) {
  const struct {
    UpdateMode mode;
    bool failingRow;
    const char* program;
    const char* option;
  } cases[] = {{UpdateMode::kProgram, false, "2.5", "old"},           {UpdateMode::kOption, false, "1.0", "7"},
               {UpdateMode::kDataFile, false, "1.0", "old"},          {UpdateMode::kOptionAndDataFile, false, "1.0", "7"},
               {UpdateMode::kNothing, false, "1.0", "old"},           {UpdateMode::kProgram, true, "1.0", "old"},
               {UpdateMode::kOptionAndDataFile, true, "1.0", "old"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << ModeNumber(c.mode) << (c.failingRow ? ", a failing row" : ""));
    WriteProgramVersion(installName_, "1.0");
    WriteOptionVersion(installName_, "old");
    const std::string failing = c.failingRow ? "CHANGE=" + Target() + "\\missing," + Target() + "\\new\n" : "";
    RunScript("[" + installName_ + "]\nVERSION=2.5\nOPT_VERSION=7\n[FOLDER]\nCREATE=" + Target() + "\\made\n" + failing,
              c.mode);
    EXPECT_EQ(Finish(), !c.failingRow);
    EXPECT_EQ(ReadProgramVersion(installName_), c.program);
    EXPECT_EQ(ReadOptionVersion(installName_), c.option);
    EXPECT_EQ(platform::QueryPath(Installed("made")).exists, !c.failingRow) << "the pass was not played back";
    tarvo_test::RemoveTree(Installed("made"));
  }
}

TEST_F(RunnerRegistryTest, EmptyScriptStillWritesTheVersion) {
  RunScript("[" + installName_ + "]\nVERSION=3.0\n", UpdateMode::kProgram);
  EXPECT_TRUE(Finish());
  EXPECT_EQ(ReadProgramVersion(installName_), "3.0");
  EXPECT_EQ(ReadOptionVersion(installName_), "");
}

}  // namespace
