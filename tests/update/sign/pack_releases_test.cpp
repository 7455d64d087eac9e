// pack covering several releases at once: the real update-sign packs 1.0, 1.1
// and 1.2 into one update to 1.3, and the updater's own unpacker and install
// runner play it on a copy of each older release, from the full archive and
// from the release's patch archive, which must become 1.3 file for file, byte
// for byte. A changed base takes the full archive; a failed patch plays the
// pass back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <tuple>
#include <string>

#include "../install/runner_fixture.h"
#include "platform/crypto.h"
#include "support/scratch.h"
#include "support/shell_posix.h"
#include "update/app/patch_choice.h"
#include "update/app/update_mode.h"
#include "update/zip/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using tarvo_test::ShellQuote;

// The files of each release (a trailing '/' names an empty folder). 1.1 adds
// plugins\, 1.2 drops gone.txt and emptyold\ and adds tmp\, which 1.3 drops again.
const std::map<std::string, std::map<std::string, std::string>> kReleases = {
    {"1.0", {{"core.dll", "core 1.0"}, {"gone.txt", "gone"}, {"data/servers.lst", "s1"}, {"emptyold/", ""},
             {"keep/old.txt", "kept"}}},
    {"1.1", {{"core.dll", "core 1.1"}, {"gone.txt", "gone"}, {"data/servers.lst", "s1"}, {"emptyold/", ""},
             {"keep/old.txt", "kept"}, {"plugins/a.dll", "a 1.1"}}},
    {"1.2", {{"core.dll", "core 1.1"}, {"data/servers.lst", "s2"}, {"keep/old.txt", "kept"},
             {"plugins/a.dll", "a 1.1"}, {"plugins/b.dll", "b"}, {"tmp/", ""}}},
    {"1.3", {{"core.dll", "core 1.3"}, {"data/servers.lst", "s2"}, {"keep/old.txt", "kept"},
             {"plugins/a.dll", "a 1.3"}, {"plugins/b.dll", "b"}, {"notes/readme.txt", "new in 1.3"}}},
};

// 256 KiB of noise with the version in its middle: a file worth patching.
std::string Big(const std::string& version) {
  std::string bytes(256 * 1024, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  bytes.replace(bytes.size() / 2, version.size(), version);
  return bytes;
}

void MakeTree(const fs::path& root, std::map<std::string, std::string> files, const std::string& version) {
  files["big.dat"] = Big(version);
  fs::create_directories(root);
  for (const auto& [name, bytes] : files) {
    if (name.back() == '/') {
      fs::create_directories(root / name);
      continue;
    }
    tarvo_test::WriteFile(tarvo_test::FromNative(root / name), bytes);
  }
}

// Every file with its bytes and every folder ("/"), below root.
std::map<std::string, std::string> TreeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).generic_string();
    tree[name] = entry.is_directory() ? "/" : tarvo_test::ReadFile(tarvo_test::FromNative(entry.path())).value_or("?");
  }
  return tree;
}

class PackReleases : public RunnerTest, public ::testing::WithParamInterface<std::tuple<std::string, bool>> {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    dir_ = tarvo_test::ToNative(scratch_.Path());
    for (const auto& [version, files] : kReleases) MakeTree(dir_ / version, files, version);
    ASSERT_EQ(Tool("keygen " + P("key.pem") + " " + P("key.pub")).code, 0);
  }
  std::string P(const std::string& name) const { return ShellQuote((dir_ / name).string()); }
  static tarvo_test::ShellResult Tool(const std::string& arguments) {
    return tarvo_test::RunShell(ShellQuote(TARVO_UPDATE_SIGN) + " " + arguments);
  }
  // Packs 1.0, 1.1 and 1.2 into one update to 1.3, under this test's section.
  tarvo_test::ShellResult PackAll() {
    return Tool("pack --old " + P("1.0") + " --old-version 1.0 --old " + P("1.1") + " --old-version 1.1 --old " +
                P("1.2") + " --old-version 1.2 --new " + P("1.3") + " --version 1.3 --url http://h/ --out " +
                P("out") + " --key " + P("key.pem") + " --signed-at 1700000600 --section " + installName_);
  }
  // Unpacks the archive into the update folder with the updater's own reader.
  void Unpack(const fs::path& archivePath) {
    ZipArchive archive;
    ASSERT_TRUE(archive.Open(tarvo_test::FromNative(archivePath)));
    for (int i = 0; i < archive.GetCount(); ++i)
      ASSERT_EQ(archive.ExtractEntry(i, update_), ZipExtractResult::Extracted) << i;
  }
  // The document as the runner's install folder reads it, parsed, on a copy of the installed release.
  std::string InstallRelease(const std::string& version) {
    fs::copy(dir_ / version, tarvo_test::ToNative(install_), fs::copy_options::recursive);
    const std::string text = tarvo_test::ReadFile(tarvo_test::FromNative(dir_ / "out/UpdateInfo_279.php")).value();
    return ReplaceAll(text, "<TARGETDIR>", Target());
  }
  // The archive the updater chooses for the installed version, unpacked.
  std::string ChooseAndUnpack(const std::string& document, const std::string& version) {
    UpdateInfo& info = Parse(document);
    ChoosePatchArchive(info, version);
    const std::string name = info.m_strDownloadUrl.substr(info.m_strDownloadUrl.rfind('/') + 1);
    Unpack(dir_ / "out" / name);
    return name;
  }
  tarvo_test::ScratchFolder scratch_;
  fs::path dir_;
};

TEST_P(PackReleases, EachCoveredReleaseBecomesTheNewOne) {
  tarvo_test::ShellResult pack = PackAll();
  ASSERT_EQ(pack.code, 0) << pack.output;
  // One line per release covered, with what its client downloads.
  for (const char* version : {"1.0", "1.1", "1.2"})
    EXPECT_NE(pack.output.find(std::string("covers ") + version + ": "), std::string::npos) << pack.output;
  const auto& [version, patched] = GetParam();
  // A copy of the installed release, played on by the runner as a pass does:
  // from the full archive, as an updater from before patches takes it, or
  // from the release's patch archive.
  const std::string document = InstallRelease(version);
  EXPECT_EQ(Parse(document).GetMinVersion(), "1.0");
  if (patched) {
    EXPECT_EQ(ChooseAndUnpack(document, version), "update-1.3-from-" + version + ".zip");
    // The patch archive is smaller than the full one: big.dat travels as a patch.
    EXPECT_LT(fs::file_size(dir_ / "out" / ("update-1.3-from-" + version + ".zip")) * 10,
              fs::file_size(dir_ / "out/update-1.3.zip"));
  } else {
    Unpack(dir_ / "out/update-1.3.zip");
  }
  RunScript(document, UpdateMode::kProgram);
  ASSERT_TRUE(complete_);
  ASSERT_TRUE(Finish());
  EXPECT_EQ(TreeOf(tarvo_test::ToNative(install_)), TreeOf(dir_ / "1.3")) << "from " << version;
}

INSTANTIATE_TEST_SUITE_P(FromEachRelease, PackReleases,
                         ::testing::Combine(::testing::Values("1.0", "1.1", "1.2"), ::testing::Bool()));

// A base the user changed: the pass takes the full archive and still reaches 1.3.
TEST_F(PackReleases, AChangedBaseTakesTheFullArchive) {
  ASSERT_EQ(PackAll().code, 0);
  const std::string document = InstallRelease("1.1");
  tarvo_test::WriteFile(Installed("big.dat"), "the user's own");
  EXPECT_EQ(ChooseAndUnpack(document, "1.1"), "update-1.3.zip");
  RunScript(document, UpdateMode::kProgram);
  ASSERT_TRUE(complete_);
  ASSERT_TRUE(Finish());
  EXPECT_EQ(TreeOf(tarvo_test::ToNative(install_)), TreeOf(dir_ / "1.3"));
}

// A patch step that fails plays the whole pass back: the release stays as it was.
TEST_F(PackReleases, AFailedPatchPlaysThePassBack) {
  ASSERT_EQ(PackAll().code, 0);
  platform::Sha256 hash;
  const std::string made = Big("1.3");
  hash.Add(made.data(), made.size());
  const std::string result = hash.FinishHex();
  struct Case {
    const char* what;
    bool wrongResult;  // else the base changes after the archive was chosen
  } cases[] = {{"the result fails its hash", true}, {"the base changed during the pass", false}};
  for (const Case& c : cases) {
    tarvo_test::RemoveTree(install_);
    tarvo_test::RemoveTree(update_.substr(0, update_.size() - 1));
    fs::create_directories(tarvo_test::ToNative(update_));
    std::string document = InstallRelease("1.0");
    ASSERT_EQ(ChooseAndUnpack(document, "1.0"), "update-1.3-from-1.0.zip") << c.what;
    if (c.wrongResult) document = ReplaceAll(document, result, std::string(64, '0'));
    else tarvo_test::WriteFile(Installed("big.dat"), Big("1.0") + "!");
    const auto before = TreeOf(tarvo_test::ToNative(install_));
    RunScript(document, UpdateMode::kProgram);
    EXPECT_FALSE(complete_) << c.what;
    EXPECT_FALSE(Finish()) << c.what;
    EXPECT_EQ(TreeOf(tarvo_test::ToNative(install_)), before) << c.what;
  }
}

TEST_F(PackReleases, TheLowestCoveredVersionIsWrittenAndHonoured) {
  ASSERT_EQ(PackAll().code, 0);
  UpdateInfo& info = Parse(tarvo_test::ReadFile(tarvo_test::FromNative(dir_ / "out/UpdateInfo_279.php")).value());
  const VersionSet offered{info.m_strVersion, "", ""};
  for (const char* covered : {"1.0", "1.1", "1.2"})
    EXPECT_EQ(DecideUpdate({covered, "", ""}, offered, info.GetMinVersion()).mode, UpdateMode::kProgram) << covered;
  const UpdateDecision below = DecideUpdate({"0.9", "", ""}, offered, info.GetMinVersion());
  EXPECT_EQ(below.mode, UpdateMode::kNothing);
  EXPECT_EQ(below.refusal, "installed program 0.9 is below 1.0, the lowest version this update covers");
}

// verify checks each patch archive against its signed hash, as the full one.
TEST_F(PackReleases, VerifyChecksThePatchArchives) {
  ASSERT_EQ(PackAll().code, 0);
  const std::string verify = "verify " + P("out/UpdateInfo_279.php") + " --key " + P("key.pub") + " --archives " + P("out");
  tarvo_test::ShellResult good = Tool(verify);
  EXPECT_EQ(good.code, 0) << good.output;
  for (const char* key : {"PATCH_URL_1 ", "PATCH_URL_2 ", "PATCH_URL_3 "})
    EXPECT_NE(good.output.find(key), std::string::npos) << good.output;
  tarvo_test::WriteFile(tarvo_test::FromNative(dir_ / "out/update-1.3-from-1.1.zip"), "other bytes");
  tarvo_test::ShellResult changed = Tool(verify);
  EXPECT_EQ(changed.code, 1);
  EXPECT_NE(changed.output.find("refused: its SHA-256 differs from PATCH_URL_2_SHA256"), std::string::npos)
      << changed.output;
}

// Versions that cannot work are refused before anything is written.
TEST_F(PackReleases, VersionsThatCannotWorkAreRefused) {
  const std::string common = " --new " + P("1.3") + " --version 1.3 --url http://h/ --out " + P("out") + " --key " +
                             P("key.pem") + " --signed-at 1700000600";
  struct Case {
    std::string olds;
    std::string says;
  } cases[] = {
      {"--old " + P("1.0") + " --old " + P("1.1"), "give one --old-version for each --old"},
      {"--old " + P("1.0") + " --old-version 1.0 --old " + P("1.1"), "give one --old-version for each --old"},
      {"--old " + P("1.0") + " --old-version 1.4", "does not sort before --version 1.3"},
      {"--old " + P("1.0") + " --old-version 1.0 --old " + P("1.1") + " --old-version 1.0", "is given twice"},
  };
  for (const Case& c : cases) {
    tarvo_test::ShellResult r = Tool("pack " + c.olds + common);
    EXPECT_EQ(r.code, 1) << c.olds;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir_ / "out")) << c.olds;
  }
}

}  // namespace
