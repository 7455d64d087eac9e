// A build that holds the publisher's public key, from start to exit under Wine,
// against the update server on loopback: it installs only an update whose
// document its key signed (checked by CNG) and whose archive has the signed
// SHA-256. Any other document is one without download keys: no dialog, the
// client started again; an archive that is not the signed one is a failed
// download. The documents come from the native update-sign tool
// (make_signed_world.sh, run before this test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "e2e/update_dialog_view.h"

namespace {

using namespace e2e::dialog;
using e2e::InstallFolder;
using e2e::Process;


std::string World(const std::string& name) {
  auto bytes = tarvo_test::ReadFile(e2e::WinePath(E2E_SIGNED_WORLD) + "\\" + name);
  EXPECT_TRUE(bytes.has_value()) << "missing " << name << " (made by make_signed_world.sh)";
  return bytes.value_or(std::string());
}

enum class Outcome {
  kInstalled,     // the dialog, then the update lands
  kNoDialog,      // the document is refused
  kNotInstalled,  // the dialog, then the archive is refused: a failed download
};

class SignedUpdate : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(probe_.Start()) << "no listener on " E2E_PROBE_HOST ":80"; }
  e2e::ProbeListener probe_;
};

TEST_F(SignedUpdate, ActsOnlyOnWhatTheKeySigned) {
  const std::string good = World("good.txt");
  const std::string archive = World("archives\\program.zip");
  ASSERT_FALSE(good.empty());
  ASSERT_FALSE(archive.empty());
  const std::size_t line = good.rfind("//SIG:");
  ASSERT_NE(line, std::string::npos);
  std::string changed = good;
  changed[changed.find("notes.txt")] = 'N';
  std::string changedArchive = archive;
  changedArchive[changedArchive.size() / 2] ^= 1;
  struct Case {
    const char* name;
    std::string document;
    std::string archive;
    const char* newestSignedAt;  // recorded before the pass; null: none
    Outcome outcome;
  } cases[] = {
      {"signed, with the signed archive", good, archive, nullptr, Outcome::kInstalled},
      {"changed by one byte after signing", changed, archive, nullptr, Outcome::kNoDialog},
      {"signed by another key", World("other.txt"), archive, nullptr, Outcome::kNoDialog},
      {"no signature line", good.substr(0, line), archive, nullptr, Outcome::kNoDialog},
      {"a truncated signature", good.substr(0, good.size() - 12) + "\r\n", archive, nullptr, Outcome::kNoDialog},
      {"the signature line not last", good + "[END]\r\n", archive, nullptr, Outcome::kNoDialog},
      {"an older document replayed", World("older.txt"), archive, "1700000200", Outcome::kNoDialog},
      {"the archive changed by one byte", good, changedArchive, nullptr, Outcome::kNotInstalled},
      {"no hash for the archive", World("nohash.txt"), archive, nullptr, Outcome::kNotInstalled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallFolder install(E2E_SIGNED_UPDATE_EXE);
    e2e::SetInstalled("VerMain", "1.0");
    if (c.newestSignedAt) e2e::SetInstalled("SignedAt", c.newestSignedAt);
    install.WriteDataFile("0100");
    e2e::PutOnServer("signed\\program.zip", c.archive);
    e2e::PutOnServer("UpdateInfo_279.php", c.document);

    e2e::TextRecorder recorder;  // before the start: the updater takes its log's name along
    Process update(install.UpdateExe(), "");
    ASSERT_TRUE(update.Started());
    if (c.outcome != Outcome::kNoDialog) {
      HWND dialog = e2e::WaitForDialogOf(update, e2e::IsUpdateDialog, kQuick);
      ASSERT_NE(nullptr, dialog) << "no dialog";
      EXPECT_EQ("타르보를 v1.1 로 업데이트 합니다.", e2e::TextOf(dialog, kMessage));
      ASSERT_TRUE(recorder.Attach(dialog));
      ASSERT_TRUE(e2e::ClickButton(dialog, kUpdateButton));
    }
    // A dialog that was not expected would hold the pass open past this bound.
    EXPECT_EQ(0u, update.WaitForExit(kQuick));
    if (c.outcome == Outcome::kInstalled) {
      EXPECT_EQ((std::vector<std::string>{kDownloading, kUnpacking, kInstalling, kFinished}), recorder.Texts());
    }
    if (c.outcome == Outcome::kNotInstalled) {
      EXPECT_EQ((std::vector<std::string>{kDownloading, kUnpacking, kNotFinished}), FirstLines(recorder.Texts()));
    }
    EXPECT_TRUE(install.WaitForClient(kQuick));
    EXPECT_EQ(std::vector<std::string>{"started tarvo"}, install.ClientStarts());
    const bool installed = c.outcome == Outcome::kInstalled;
    auto notes = tarvo_test::ReadFile(install.Join("notes.txt"));
    EXPECT_EQ(installed, notes.has_value() && *notes == "signed notes 1.1\r\n");
    EXPECT_EQ(installed ? "1.1" : "1.0", e2e::Installed("VerMain"));
    // The newest signing time acted on is kept; a refused document leaves it.
    const std::string newest = c.newestSignedAt  ? c.newestSignedAt
                               : c.outcome == Outcome::kNoDialog ? "<missing>"
                               : c.document == good ? "1700000200"
                                                    : "1700000400";
    EXPECT_EQ(newest, e2e::Installed("SignedAt"));
  }
}

}  // namespace
