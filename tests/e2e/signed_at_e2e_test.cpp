// The replay guard of a build with the publisher's key, under Wine: a recorded
// SignedAt that is no good value (not a number, 20 digits, milliseconds far
// ahead of the clock) neither lets an older signed document in nor locks out a
// document signed now, which then becomes the record; a document signed three
// days ahead of the clock is never acted on, so never recorded. The documents
// come from make_signed_world.sh (now.txt at the time the world was made).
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

// The document's SIGNED_AT text.
std::string SignedAt(const std::string& document) {
  const std::size_t at = document.find("SIGNED_AT=");
  if (at == std::string::npos) return std::string();
  const std::size_t start = at + 10;
  return document.substr(start, document.find_first_of("\r\n", start) - start);
}

class SignedAtGuard : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(probe_.Start()) << "no listener on " E2E_PROBE_HOST ":80"; }
  e2e::ProbeListener probe_;
};

TEST_F(SignedAtGuard, ABadRecordNeitherLetsOldDocumentsInNorLocksOut) {
  const std::string now = World("now.txt");
  const std::string nowAt = SignedAt(now);
  ASSERT_FALSE(nowAt.empty());
  const struct {
    const char* name;
    const char* recorded;  // null: none
    std::string document;
    bool installed;
    std::string after;  // the record after the pass
  } cases[] = {
      {"not a number, an older document", "x", World("older.txt"), false, "x"},
      {"20 digits, an older document", "12345678901234567890", World("good.txt"), false, "12345678901234567890"},
      {"not a number, a document signed now", "x", now, true, nowAt},
      {"milliseconds recorded, a document signed now", "1797837405000", now, true, nowAt},
      {"no record, a document signed three days ahead", nullptr, World("future.txt"), false, "<missing>"},
      {"a good record, a document signed three days ahead", "1700000200", World("future.txt"), false, "1700000200"},
  };
  e2e::PutOnServer("signed\\program.zip", World("archives\\program.zip"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstallFolder install(E2E_SIGNED_UPDATE_EXE);
    e2e::SetInstalled("VerMain", "1.0");
    if (c.recorded) e2e::SetInstalled("SignedAt", c.recorded);
    install.WriteDataFile("0100");
    e2e::PutOnServer("UpdateInfo_279.php", c.document);

    e2e::TextRecorder recorder;  // before the start: the updater takes its log's name along
    Process update(install.UpdateExe(), "");
    ASSERT_TRUE(update.Started());
    if (c.installed) {
      ASSERT_NE(nullptr, e2e::StartUpdate(update, &recorder)) << "no dialog, or it could not be driven";
    }
    // A dialog that was not expected would hold the pass open past this bound.
    EXPECT_EQ(0u, update.WaitForExit(kQuick));
    if (c.installed) {
      EXPECT_EQ((std::vector<std::string>{kDownloading, kUnpacking, kInstalling, kFinished}), recorder.Texts());
    }
    EXPECT_TRUE(install.WaitForClient(kQuick));
    EXPECT_EQ(c.installed ? "1.1" : "1.0", e2e::Installed("VerMain"));
    EXPECT_EQ(c.after, e2e::Installed("SignedAt"));
  }
}

}  // namespace
