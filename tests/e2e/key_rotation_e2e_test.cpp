// The road from one publisher key to the next, under Wine: an Update.exe that
// holds only the old key refuses a document signed with the new one; it
// installs, from a document signed with the old key, an Update.exe that holds
// both; that one then acts on documents signed with the new key. The
// releases come from the native update-sign tool (make_rotation_world.sh).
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
  auto bytes = tarvo_test::ReadFile(e2e::WinePath(E2E_ROTATION_WORLD) + "\\" + name);
  EXPECT_TRUE(bytes.has_value()) << "missing " << name << " (made by make_rotation_world.sh)";
  return bytes.value_or(std::string());
}

class KeyRotation : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(probe_.Start()) << "no listener on " E2E_PROBE_HOST ":80"; }

  // One foreground pass of the install folder's own Update.exe; true when it
  // offered the update (and was told to go on).
  bool Pass(InstallFolder& install, const std::string& document) {
    e2e::PutOnServer("UpdateInfo_279.php", document);
    e2e::TextRecorder recorder;
    Process update(install.UpdateExe(), "");
    EXPECT_TRUE(update.Started());
    HWND dialog = e2e::WaitForDialogOf(update, e2e::IsUpdateDialog, kOffered);
    if (dialog) {
      EXPECT_TRUE(recorder.Attach(dialog));
      EXPECT_TRUE(e2e::ClickButton(dialog, kUpdateButton));
    }
    EXPECT_EQ(0u, update.WaitForExit(kQuick));
    if (dialog) {
      std::vector<std::string> texts = recorder.Texts();
      EXPECT_EQ(kFinished, texts.empty() ? std::string() : texts.back());
    }
    return dialog != nullptr;
  }
  // Long enough for the dialog of a pass that offers one; a refused document
  // shows none, and the pass has ended by then.
  static constexpr int kOffered = 20;
  e2e::ProbeListener probe_;
};

TEST_F(KeyRotation, AnUpdaterWithBothKeysShippedUnderTheOldOneTrustsTheNewOne) {
  e2e::PutOnServer("rotate\\rotate.zip", World("archives\\rotate.zip"));
  e2e::PutOnServer("rotate\\notes.zip", World("archives\\notes.zip"));
  const std::string step1 = World("step1.txt");
  const std::string step2 = World("step2.txt");
  const std::string rotated = World("step1\\Update.exe");
  ASSERT_FALSE(rotated.empty());

  InstallFolder install(E2E_SIGNED_UPDATE_EXE);
  e2e::SetInstalled("VerMain", "1.0");
  install.WriteDataFile("0100");
  // Too early: the installed updater knows only the old key.
  EXPECT_FALSE(Pass(install, step2)) << "a document of the new key was offered by the old updater";
  EXPECT_EQ("1.0", e2e::Installed("VerMain"));
  const std::string refusal = tarvo_test::ReadFile(install.Join("UpdateOutcome.txt")).value_or("");
  EXPECT_NE(std::string::npos, refusal.find("\r\ndocument: refused: ")) << refusal;

  // The release signed with the old key brings the updater with both keys.
  EXPECT_TRUE(Pass(install, step1));
  EXPECT_EQ("1.1", e2e::Installed("VerMain"));
  EXPECT_TRUE(tarvo_test::ReadFile(install.UpdateExe()).value_or("") == rotated) << "Update.exe was not replaced";

  // From now on the new key signs.
  EXPECT_TRUE(Pass(install, step2));
  EXPECT_EQ("1.2", e2e::Installed("VerMain"));
  EXPECT_EQ("notes after the key change\r\n", tarvo_test::ReadFile(install.Join("notes.txt")).value_or(""));
  const std::string report = tarvo_test::ReadFile(install.Join("UpdateOutcome.txt")).value_or("");
  EXPECT_NE(std::string::npos, report.find("\r\ndocument: accepted, SIGNED_AT 1700000300\r\n")) << report;
  EXPECT_NE(std::string::npos, report.find("\r\nresult: installed\r\n")) << report;
}

}  // namespace
