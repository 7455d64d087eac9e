// An update made by update-sign pack from two copies of a program's folder,
// installed under Wine by the real Update.exe (the build that holds the
// public key) onto a copy of the old folder: afterwards the folder holds the
// new copy file for file and folder for folder, and the Korean registry row
// arrives as written. The copies and the update come from make_packed_world.sh,
// run before this test: once with the native update-sign, once with
// update-sign.exe under Wine. A release history (make_history_world.sh): one
// update packed from 1.0, 1.1 and 1.2 to 1.3, installed on each of them, with
// its patch archive, a changed base, a failed patch and a version below the
// lowest covered one; its update packed by update-sign.exe as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "e2e/update_dialog_view.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::dialog;

std::string WorldPath(const char* world, const std::string& relative) { return e2e::WinePath(world) + "\\" + relative; }

// Every file (with its bytes) and folder below root, by relative path; the
// names the test's own world puts beside the program are left out.
std::map<std::wstring, std::string> Tree(const fs::path& root) {
  static const std::vector<std::wstring> kTheWorlds = {
      L"Update.exe", L"Tarvo.exe",      L"Tarvo.started",  L"config",           L"config/tarvo.dat",
      L"Update",     L"UpdateBackup",   L"Update.partial", L"UpdateOutcome.txt", L"Update.lock"};
  std::map<std::wstring, std::string> tree;
  std::error_code failure;
  for (auto it = fs::recursive_directory_iterator(root, failure); !failure && it != fs::recursive_directory_iterator();
       it.increment(failure)) {
    const std::wstring relative = it->path().lexically_relative(root).generic_wstring();
    bool theirs = false;
    for (const std::wstring& name : kTheWorlds) theirs = theirs || relative == name || relative.rfind(name + L"/", 0) == 0;
    if (theirs) continue;
    if (it->is_directory()) {
      tree[relative] = "<folder>";
      continue;
    }
    auto bytes = tarvo_test::ReadFile(it->path().string());
    tree[relative] = bytes.value_or("<unreadable>");
  }
  EXPECT_FALSE(failure) << failure.message();
  return tree;
}

void InstallsTheNewFolder(const char* world) {
  auto World = [world](const std::string& relative) { return WorldPath(world, relative); };
  e2e::ClearInstallKey();
  e2e::ProbeListener probe;
  ASSERT_TRUE(probe.Start()) << "no listener on " E2E_PROBE_HOST ":80";
  const auto oldTree = Tree(World("old"));
  const auto newTree = Tree(World("new"));
  ASSERT_EQ(oldTree.count(L"same.bin"), 1u) << "made by make_packed_world.sh";
  ASSERT_EQ(newTree.count(L"설정.txt"), 1u);
  ASSERT_NE(oldTree, newTree);

  e2e::InstallFolder install(E2E_SIGNED_UPDATE_EXE);
  std::error_code failure;
  fs::copy(World("old"), install.Path(), fs::copy_options::recursive, failure);
  ASSERT_FALSE(failure) << failure.message();
  ASSERT_EQ(Tree(install.Path()), oldTree);
  e2e::SetInstalled("VerMain", "1.0");
  install.WriteDataFile("0100");
  auto document = tarvo_test::ReadFile(World("server\\UpdateInfo_279.php"));
  auto archive = tarvo_test::ReadFile(World("server\\update-2.0.zip"));
  ASSERT_TRUE(document && archive);
  // Only what changed travels: the unchanged 1 MiB file stays out of the archive.
  EXPECT_LT(archive->size(), 4096u);
  e2e::PutOnServer("packed\\update-2.0.zip", *archive);
  e2e::PutOnServer("UpdateInfo_279.php", *document);

  e2e::TextRecorder recorder;
  e2e::Process update(install.UpdateExe(), "");
  ASSERT_TRUE(update.Started());
  HWND dialog = e2e::WaitForDialogOf(update, e2e::IsUpdateDialog, kQuick);
  ASSERT_NE(nullptr, dialog) << "no dialog";
  EXPECT_EQ("타르보를 v2.0 로 업데이트 합니다.", e2e::TextOf(dialog, kMessage));
  ASSERT_TRUE(recorder.Attach(dialog));
  ASSERT_TRUE(e2e::ClickButton(dialog, kUpdateButton));
  EXPECT_EQ(0u, update.WaitForExit(kQuick));
  EXPECT_EQ((std::vector<std::string>{kDownloading, kUnpacking, kInstalling, kFinished}), recorder.Texts());
  EXPECT_TRUE(install.WaitForClient(kQuick));

  const auto result = Tree(install.Path());
  for (const auto& [path, bytes] : newTree) {
    auto it = result.find(path);
    EXPECT_TRUE(it != result.end() && it->second == bytes) << fs::path(path).string() << " differs or is missing";
  }
  for (const auto& entry : result)
    EXPECT_EQ(newTree.count(entry.first), 1u) << fs::path(entry.first).string() << " should not be there";
  EXPECT_EQ("2.0", e2e::Installed("VerMain"));
  EXPECT_EQ(install.Join("changed.txt"), e2e::Installed("Packed"));
  EXPECT_EQ("안녕하세요", e2e::Installed("인사"));
}

TEST(PackedUpdate, TurnsTheOldFolderIntoTheNewOne) { InstallsTheNewFolder(E2E_PACKED_WORLD); }

TEST(PackedUpdate, AReleaseMadeByUpdateSignExeInstalls) { InstallsTheNewFolder(E2E_PACKED_EXE_WORLD); }

std::string History(const std::string& relative) { return WorldPath(E2E_HISTORY_WORLD, relative); }

// The history's update on the server (from OUT/server, or OUT/bad), every archive of it.
void ServeHistory(const std::string& folder) {
  for (const char* name : {"update-1.3.zip", "update-1.3-from-1.0.zip", "update-1.3-from-1.1.zip",
                           "update-1.3-from-1.2.zip"}) {
    auto bytes = tarvo_test::ReadFile(History(folder + "\\" + name));
    ASSERT_TRUE(bytes) << name;
    e2e::PutOnServer(std::string("history\\") + name, *bytes);
  }
  auto document = tarvo_test::ReadFile(History(folder + "\\UpdateInfo_279.php"));
  ASSERT_TRUE(document);
  e2e::PutOnServer("UpdateInfo_279.php", *document);
}

// The installed release's copy, VerMain set to its version.
void InstallRelease(e2e::InstallFolder& install, const std::string& folder, const std::string& version) {
  e2e::ClearInstallKey();
  std::error_code failure;
  fs::copy(History(folder), install.Path(), fs::copy_options::recursive, failure);
  ASSERT_FALSE(failure) << failure.message();
  e2e::SetInstalled("VerMain", version);
  install.WriteDataFile("0100");
}

// Offers the update, clicks it and waits for the end; the archives the pass asked for.
std::vector<std::string> RunThePass(e2e::InstallFolder& install) {
  const std::size_t before = e2e::ServerRequests().size();
  e2e::Process update(install.UpdateExe(), "");
  EXPECT_TRUE(update.Started());
  HWND dialog = e2e::WaitForDialogOf(update, e2e::IsUpdateDialog, kQuick);
  EXPECT_NE(nullptr, dialog) << "no dialog";
  if (dialog) {
    EXPECT_TRUE(e2e::ClickButton(dialog, kUpdateButton));
  }
  EXPECT_EQ(0u, update.WaitForExit(kQuick));
  EXPECT_TRUE(install.WaitForClient(kQuick));
  std::vector<std::string> archives;
  const auto requests = e2e::ServerRequests();
  for (std::size_t i = before; i < requests.size(); ++i) {
    if (requests[i].rfind("GET /history/", 0) == 0) archives.push_back(requests[i].substr(0, requests[i].find(' ', 4)));
  }
  return archives;
}

std::string Report(const e2e::InstallFolder& install) {
  return tarvo_test::ReadFile(install.Join("UpdateOutcome.txt")).value_or("");
}

// A copy of a release, served the history's update (OUT/server or OUT/bad).
struct ReleaseCopy {
  ReleaseCopy(const std::string& served, const std::string& folder, const std::string& version,
              const char* updateExe = E2E_SIGNED_UPDATE_EXE)
      : install(updateExe) {
    ServeHistory(served);
    InstallRelease(install, folder, version);
    before = Tree(install.Path());
  }
  e2e::InstallFolder install;
  std::map<std::wstring, std::string> before;
};

class ReleaseHistory : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(probe_.Start()) << "no listener on " E2E_PROBE_HOST ":80"; }
  e2e::ProbeListener probe_;
};

// Packed natively (server) and by update-sign.exe (server-exe).
TEST_F(ReleaseHistory, EachCoveredReleaseReachesTheNewOneWithItsPatchArchive) {
  const auto newest = Tree(History("1.3"));
  for (const std::string served : {"server", "server-exe"})
  for (const std::string version : {"1.0", "1.1", "1.2"}) {
    SCOPED_TRACE(served + " " + version);
    ReleaseCopy copy(served, version, version);
    e2e::InstallFolder& install = copy.install;
    ASSERT_NE(copy.before, newest);
    EXPECT_EQ(RunThePass(install), std::vector<std::string>{"GET /history/update-1.3-from-" + version + ".zip"});
    EXPECT_EQ(Tree(install.Path()), newest);
    EXPECT_EQ("1.3", e2e::Installed("VerMain"));
    EXPECT_NE(std::string::npos, Report(install).find("patches: the patch archive for " + version)) << Report(install);
    EXPECT_NE(std::string::npos, Report(install).find("result: installed")) << Report(install);
  }
}

TEST_F(ReleaseHistory, AUserChangedBaseTakesTheFullArchive) {
  ReleaseCopy copy("server", "1.1", "1.1");
  e2e::InstallFolder& install = copy.install;
  tarvo_test::WriteFile(install.Join("big.dat"), "the user's own big.dat");
  EXPECT_EQ(RunThePass(install), std::vector<std::string>{"GET /history/update-1.3.zip"});
  EXPECT_EQ(Tree(install.Path()), Tree(History("1.3")));
  EXPECT_EQ("1.3", e2e::Installed("VerMain"));
  EXPECT_NE(std::string::npos, Report(install).find("patches: big.dat is not as release 1.1 shipped it; the full "
                                                    "archive")) << Report(install);
}

TEST_F(ReleaseHistory, APatchWhoseResultFailsItsHashPlaysThePassBack) {
  ReleaseCopy copy("bad", "1.0", "1.0");
  e2e::InstallFolder& install = copy.install;
  EXPECT_EQ(RunThePass(install), std::vector<std::string>{"GET /history/update-1.3-from-1.0.zip"});
  EXPECT_EQ(Tree(install.Path()), copy.before);
  EXPECT_EQ("1.0", e2e::Installed("VerMain"));
  const std::string report = Report(install);
  EXPECT_NE(std::string::npos, report.find("patch big.dat: the patched file's SHA-256 differs")) << report;
  EXPECT_NE(std::string::npos, report.find("result: not installed: the pass was played back")) << report;
}

// The Update.exe of the commit before patches (make_old_updater.sh) knows no
// PATCH row, patch archive or MIN_VERSION: it takes the full archive and its
// rows, which bring every covered release, and a user-changed base, to 1.3. A
// patch row whose result hash is wrong (OUT/bad) means nothing to it either.
TEST_F(ReleaseHistory, AnUpdaterFromBeforePatchesInstallsFromTheFullArchive) {
  const auto newest = Tree(History("1.3"));
  for (const std::string served : {"server", "server-exe", "bad"})
  for (const std::string version : {"1.0", "1.1", "1.2"}) {
    SCOPED_TRACE(served + " " + version);
    ReleaseCopy copy(served, version, version, E2E_OLD_UPDATE_EXE);
    if (version == "1.1") tarvo_test::WriteFile(copy.install.Join("big.dat"), "the user's own big.dat");
    EXPECT_EQ(RunThePass(copy.install), std::vector<std::string>{"GET /history/update-1.3.zip"});
    EXPECT_TRUE(Tree(copy.install.Path()) == newest) << "not 1.3's folder";
    EXPECT_EQ("1.3", e2e::Installed("VerMain")) << Report(copy.install);
  }
}

TEST_F(ReleaseHistory, BelowTheLowestCoveredVersionNothingIsInstalled) {
  ReleaseCopy copy("server", "1.0", "0.9");
  e2e::InstallFolder& install = copy.install;
  const std::size_t requests = e2e::ServerRequests().size();
  e2e::Process update(install.UpdateExe(), "");
  ASSERT_TRUE(update.Started());
  EXPECT_EQ(0u, update.WaitForExit(kQuick));
  EXPECT_TRUE(install.WaitForClient(kQuick));
  EXPECT_EQ(requests + 1, e2e::ServerRequests().size()) << "the document only";
  EXPECT_EQ(Tree(install.Path()), copy.before);
  EXPECT_EQ("0.9", e2e::Installed("VerMain"));
  EXPECT_NE(std::string::npos,
            Report(install).find("result: refused: installed program 0.9 is below 1.0, the lowest version this "
                                 "update covers")) << Report(install);
}

}  // namespace
