// The install transaction against what is left or changed between passes,
// under Wine with the real Update.exe: an archive whose paths the rows do not
// name, leftovers in the update folder, a journal damaged in its middle or
// planted, the user's files where the pass made files and folders, a rename
// both of whose names exist, and a pass that replaces Update.exe itself. Each
// is compared file by file and row by row with the state before the pass or
// the complete one.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "e2e/update_dialog_view.h"
// After windows.h, which e2e_world.h brings.
#include <shlwapi.h>
#include "update/install/install_journal.h"

namespace {

using namespace e2e::dialog;
using e2e::InstallFolder;
using e2e::IsUpdateDialog;
using e2e::JournalLines;
using e2e::Process;
using e2e::StartUpdate;
using FileStep = e2e::TextRecorder::FileStep;
using e2e::State;
using Files = std::vector<std::pair<std::string, std::string>>;

const char kScriptKey[] = "Software\\Tarvo\\E2E";
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class TransactionE2E : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(probe_.Start()) << "no listener on " E2E_PROBE_HOST ":80"; }
  void TearDown() override {
    SHDeleteKeyA(HKEY_CURRENT_USER, kScriptKey);
    SHDeleteValueA(HKEY_CURRENT_USER, kRunKey, "RTPlanted");
  }

  // Many files, so that a pass can be held between them.
  static Files ManyFiles(const std::string& folder) {
    Files files;
    for (int i = 0; i < 16; ++i) files.push_back({folder + "/p" + std::to_string(i) + ".dll", e2e::Noise(1 << 20, 50 + i)});
    files.push_back({"Tarvo.dll", e2e::Noise(8 << 20, 9)});
    return files;
  }
  // A COPY row for each file, to the same place below the install folder.
  static std::string CopyRows(const Files& files) {
    std::string rows;
    for (const auto& file : files) {
      std::string name = file.first;
      for (char& c : name) c = c == '/' ? '\\' : c;
      rows += "COPY=<TARGETDIR>," + name + "\r\n";
    }
    return rows;
  }

  // Version 1.0 installed, and the offer of 1.1 with the archive and script.
  void Prepare(InstallFolder& install, const Files& archive, const std::string& script) {
    e2e::SetInstalled("VerMain", "1.0");
    install.WriteDataFile("0100");
    tarvo_test::WriteFile(install.Join("Tarvo.dll"), "program 1.0");
    tarvo_test::WriteFile(install.Join("skin\\logo.bmp"), "logo 1.0");
    SHDeleteKeyA(HKEY_CURRENT_USER, kScriptKey);
    e2e::SetValue(kScriptKey, "Gone", "goes with 1.1");
    const std::string name = "transaction/" + tarvo_test::UniqueName("archive") + ".zip";
    e2e::PutOnServer(name, e2e::MakeZip(archive));
    e2e::PutOnServer("UpdateInfo_279.php", "[Main]\r\nVERSION=1.1\r\nDOWNLOADURL=" + e2e::ServerUrl(name) +
                                               "\r\n[END]\r\n" + script);
  }

  static State Snapshot(const InstallFolder& install) { return e2e::InstallState(install, kScriptKey); }

  // The snapshot without what a playback kept aside, which it returns.
  static State WithoutKept(State state, State* kept = nullptr) {
    for (auto it = state.begin(); it != state.end();) {
      if (it->first.find("UpdateBackup-kept-1") != std::string::npos) {
        if (kept) kept->insert(*it);
        it = state.erase(it);
      } else {
        ++it;
      }
    }
    return state;
  }

  // A pass run to its end; the texts of its dialog.
  std::vector<std::string> RunPass(InstallFolder& install) {
    e2e::TextRecorder recorder;
    Process update(install.UpdateExe(), "");
    EXPECT_NE(nullptr, StartUpdate(update, &recorder));
    EXPECT_EQ(0u, update.WaitForExit(kQuick));
    return recorder.Texts();
  }

  // A pass held before its first move (or creation) of a file whose path
  // holds the text, then killed there (TerminateProcess, all its threads held
  // first).
  void KilledPass(InstallFolder& install, e2e::TextRecorder::FileStep step, const std::string& at) {
    e2e::TextRecorder recorder;
    recorder.HoldAt(step, at);
    Process update(install.UpdateExe(), "");
    ASSERT_NE(nullptr, StartUpdate(update, &recorder));
    ASSERT_TRUE(e2e::PollUntil([&] { return recorder.Held(); }, kQuick)) << "the pass never got to " << at;
    {
      e2e::Freeze all(update.Id(), 0);
      ASSERT_TRUE(TerminateProcess(update.Handle(), 9));
    }
    EXPECT_EQ(9u, update.WaitForExit(kQuick));
  }

  // The next start after a kill: it offers the update (so nothing froze it);
  // the state it shows the offer in.
  State NextStartOffers(InstallFolder& install, bool cancel = true) {
    Process next(install.UpdateExe(), "");
    HWND dialog = e2e::WaitForDialogOf(next, IsUpdateDialog, kQuick);
    EXPECT_NE(nullptr, dialog) << "the next start did not offer the update";
    const State state = Snapshot(install);
    EXPECT_FALSE(tarvo_test::Exists(install.Join("Update"))) << "the update folder outlived the start";
    if (dialog && cancel) {
      EXPECT_TRUE(e2e::ClickButton(dialog, IDCANCEL));
      EXPECT_EQ(0u, next.WaitForExit(kQuick));
    }
    return state;
  }

  e2e::ProbeListener probe_;
};

// The archive holds Tarvo11\notes.txt, the rows copy notes.txt: nothing the
// archive brought is installed, so the pass is a failure, not a success.
TEST_F(TransactionE2E, AnArchiveWhosePathsTheRowsDoNotNameIsAFailure) {
  InstallFolder install(E2E_UPDATE_EXE);
  Prepare(install, {{"Tarvo11/notes.txt", "notes 1.1"}, {"Tarvo11/Tarvo.dll", "program 1.1"}},
          "[FILES]\r\nCOPY=<TARGETDIR>,notes.txt\r\nCOPY=<TARGETDIR>,Tarvo.dll\r\n"
          "[REGISTRY]\r\nDELVAL=HKCU\\Software\\Tarvo\\E2E,Gone\r\n");
  const State before = Snapshot(install);
  const std::vector<std::string> texts = RunPass(install);
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(IsNotFinished(texts.back())) << texts.back();
  EXPECT_EQ(before, Snapshot(install));
  EXPECT_EQ("1.0", e2e::Installed("VerMain"));
  EXPECT_FALSE(e2e::PassLeftOver(install));
  EXPECT_FALSE(tarvo_test::Exists(install.Join("Update")));
}

// A pass killed while it unpacks, and one that fails on a held file, leave an
// update folder with extracted files in sub-folders; the next start (or the
// failed pass's own end) removes it whole, and a later pass completes.
TEST_F(TransactionE2E, LeftoversOfAKilledAndOfAFailedPassAreGone) {
  const Files files = ManyFiles("lib");
  const std::string script = "[FILES]\r\n" + CopyRows(files);
  {
    SCOPED_TRACE("killed while unpacking");
    InstallFolder install(E2E_UPDATE_EXE);
    Prepare(install, files, script);
    const State before = Snapshot(install);
    // p0.dll is out, p1.dll about to be.
    KilledPass(install, FileStep::Create, "\\Update\\lib\\p1.dll");
    ASSERT_TRUE(tarvo_test::Exists(install.Join("Update\\lib"))) << "the kill left no leftovers to test";
    EXPECT_EQ(before, NextStartOffers(install));
    EXPECT_EQ(kFinished, RunPass(install).back());
    EXPECT_FALSE(tarvo_test::Exists(install.Join("Update")));
  }
  {
    SCOPED_TRACE("failed on a held file");
    InstallFolder install(E2E_UPDATE_EXE);
    Prepare(install, files, script);
    const State before = Snapshot(install);
    HANDLE held = CreateFileA(install.Join("Tarvo.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    const std::vector<std::string> texts = RunPass(install);
    CloseHandle(held);
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(IsNotFinished(texts.back())) << texts.back();
    EXPECT_EQ(before, Snapshot(install));
    EXPECT_FALSE(tarvo_test::Exists(install.Join("Update"))) << "the failed pass left its extracted files";
  }
}

// A file in the update folder that no archive of the pass brought (held open,
// so that the start cannot remove it) is never installed, even where a row
// names it.
TEST_F(TransactionE2E, AFileNoArchiveOfThePassBroughtIsNeverInstalled) {
  InstallFolder install(E2E_UPDATE_EXE);
  Prepare(install, {{"Tarvo.dll", "program 1.1"}},
          "[FILES]\r\nCOPY=<TARGETDIR>,Tarvo.dll\r\nCOPY=<TARGETDIR>,planted.dll\r\n");
  tarvo_test::WriteFile(install.Join("Update\\planted.dll"), "left by an earlier pass");
  HANDLE held = CreateFileA(install.Join("Update\\planted.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  const std::vector<std::string> texts = RunPass(install);
  CloseHandle(held);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(kFinished, texts.back());
  EXPECT_EQ("program 1.1", tarvo_test::ReadFile(install.Join("Tarvo.dll")).value_or(""));
  EXPECT_FALSE(tarvo_test::Exists(install.Join("planted.dll"))) << "a leftover was installed";
  EXPECT_EQ("1.1", e2e::Installed("VerMain"));
}

// One line in the middle of a killed pass's journal damaged: nothing of it is
// played back (the install stays as the kill left it), the journal and the
// whole backup are kept aside with the reason, and the next pass completes.
TEST_F(TransactionE2E, AJournalDamagedInItsMiddleIsKeptAndTheNextPassCompletes) {
  const Files files = ManyFiles("lib");
  const std::string script = "[FILES]\r\n" + CopyRows(files) + "[REGISTRY]\r\nDELVAL=HKCU\\Software\\Tarvo\\E2E,Gone\r\n";
  State complete;
  {
    InstallFolder install(E2E_UPDATE_EXE);
    Prepare(install, files, script);
    ASSERT_EQ(kFinished, RunPass(install).back());
    complete = Snapshot(install);
  }
  InstallFolder install(E2E_UPDATE_EXE);
  Prepare(install, files, script);
  // Before the twelfth file is moved in: a record of each of the first eleven.
  KilledPass(install, FileStep::Move, "\\Update\\lib\\p11.dll");
  ASSERT_GE(JournalLines(install), 12u);
  std::string journal = tarvo_test::ReadFile(install.Join("UpdateBackup\\journal")).value_or("");
  const std::size_t middle = journal.find('\n', journal.size() / 2);
  ASSERT_NE(std::string::npos, middle);
  journal[middle - 3] = journal[middle - 3] == 'a' ? 'b' : 'a';  // in the checksum of a whole line
  tarvo_test::WriteFile(install.Join("UpdateBackup\\journal"), journal);
  State killed = Snapshot(install), backup;
  for (const auto& entry : killed) {
    if (entry.first.compare(0, 18, "file UpdateBackup\\") == 0) backup["file UpdateBackup-kept-1\\" + entry.first.substr(18)] = entry.second;
  }
  killed = WithoutKept(killed);
  for (auto it = killed.begin(); it != killed.end();) {
    it = it->first.find("UpdateBackup") != std::string::npos ? killed.erase(it) : std::next(it);
  }

  State kept;
  const State next = WithoutKept(NextStartOffers(install, false), &kept);
  EXPECT_EQ(killed, next) << "a damaged journal was acted on";
  EXPECT_EQ(1u, kept.count("file UpdateBackup-kept-1\\reason.txt"));
  for (const auto& entry : backup) EXPECT_EQ(entry.second, kept[entry.first]) << entry.first;
  EXPECT_FALSE(e2e::PassLeftOver(install));
  EXPECT_EQ("1.0", e2e::Installed("VerMain"));
  // The killed pass's part files stay where it left them: its journal, which
  // names them, was not to be trusted, and they are nobody's to delete.
  for (const auto& entry : killed) {
    if (entry.first.find("~tarvo") != std::string::npos) complete.insert(entry);
  }
  EXPECT_EQ(kFinished, RunPass(install).back());
  EXPECT_EQ(complete, WithoutKept(Snapshot(install)));
}

// A journal planted whole, with right checksums, that names a file outside
// the install folder among registry rows: nothing of it happens, not even its
// registry records, before the update is offered.
TEST_F(TransactionE2E, APlantedJournalActsNowhere) {
  InstallFolder install(E2E_UPDATE_EXE);
  Prepare(install, {{"Tarvo.dll", "program 1.1"}}, "[FILES]\r\nCOPY=<TARGETDIR>,Tarvo.dll\r\n");
  tarvo_test::ScratchFolder outside;
  const std::string victim = outside.Join("victim.txt");
  tarvo_test::WriteFile(victim, "not the install's");
  const std::string bytes = "not the install's";
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv64(bytes.data(), bytes.size())));
  const State before = Snapshot(install);
  tarvo_test::WriteFile(install.Join("UpdateBackup\\1"), "planted");
  {
    InstallJournal journal;
    ASSERT_TRUE(journal.Create(install.Join("UpdateBackup\\journal")));
    ASSERT_TRUE(journal.Append({'V', {"2147483649", kRunKey, "RTPlanted", "1", std::string("calc.exe\0", 9)}}));
    ASSERT_TRUE(journal.Append({'K', {"2147483649", kScriptKey}}));
    ASSERT_TRUE(journal.Append({'N', {victim, outside.Join("p.tmp"), std::to_string(bytes.size()), hash}}));
    ASSERT_TRUE(journal.Append({'F', {"..\\..\\x", install.Join("Tarvo.dll")}}));
  }
  State kept;
  EXPECT_EQ(before, WithoutKept(NextStartOffers(install), &kept));
  EXPECT_EQ("not the install's", tarvo_test::ReadFile(victim).value_or("(gone)"));
  EXPECT_EQ("<missing>", [] {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::string("<missing>");
    const bool there = RegQueryValueExA(key, "RTPlanted", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return std::string(there ? "planted" : "<missing>");
  }());
  EXPECT_EQ(1u, kept.count("file UpdateBackup-kept-1\\journal"));
  EXPECT_EQ(1u, kept.count("file UpdateBackup-kept-1\\1"));
}

// After a kill, the user puts a file in the folder the pass made and one at a
// path the pass had yet to make: the next start plays the pass back around
// them, keeps both with their folder, and completes its playback.
TEST_F(TransactionE2E, TheUsersFilesAtPathsThePassMadeStay) {
  const Files files = ManyFiles("plugins");
  InstallFolder install(E2E_UPDATE_EXE);
  Prepare(install, files, "[FOLDER]\r\nCREATE=<TARGETDIR>\\plugins\r\n[FILES]\r\n" + CopyRows(files));
  State expected = Snapshot(install);
  KilledPass(install, FileStep::Move, "\\Update\\plugins\\p3.dll");
  std::string unmade;
  for (int i = 15; i >= 0; --i) {
    const std::string name = "plugins\\p" + std::to_string(i) + ".dll";
    if (!tarvo_test::Exists(install.Join(name))) unmade = name;
  }
  ASSERT_FALSE(unmade.empty()) << "killed after the last new file was made";
  tarvo_test::WriteFile(install.Join("plugins\\mine.txt"), "the user's");
  tarvo_test::WriteFile(install.Join(unmade), "the user's own file");
  expected["dir plugins"] = "";
  expected["file plugins\\mine.txt"] = e2e::Digest(install.Join("plugins\\mine.txt"));
  expected["file " + unmade] = e2e::Digest(install.Join(unmade));
  EXPECT_EQ(expected, NextStartOffers(install));
  EXPECT_FALSE(e2e::PassLeftOver(install));
}

// The pass renamed skin to skin.old and was killed; the user then made skin
// again. The rename is not undone over the user's folder: the playback says
// so, plays back the rest, keeps its journal aside, and updates go on.
TEST_F(TransactionE2E, ARenameBothOfWhoseNamesExistIsReported) {
  const Files files = ManyFiles("lib");
  InstallFolder install(E2E_UPDATE_EXE);
  Prepare(install, files, "[FOLDER]\r\nCHANGE=<TARGETDIR>\\skin,<TARGETDIR>\\skin.old\r\n[FILES]\r\n" + CopyRows(files));
  State expected = Snapshot(install);
  // The rename runs before the files.
  KilledPass(install, FileStep::Move, "\\Update\\lib\\p0.dll");
  ASSERT_TRUE(tarvo_test::Exists(install.Join("skin.old\\logo.bmp")));
  tarvo_test::WriteFile(install.Join("skin\\user.txt"), "made after the kill");
  expected.erase("file skin\\logo.bmp");
  expected["file skin\\user.txt"] = e2e::Digest(install.Join("skin\\user.txt"));
  expected["dir skin.old"] = "";
  expected["file skin.old\\logo.bmp"] = e2e::Digest(install.Join("skin.old\\logo.bmp"));
  State kept;
  EXPECT_EQ(expected, WithoutKept(NextStartOffers(install), &kept));
  EXPECT_EQ(1u, kept.count("file UpdateBackup-kept-1\\reason.txt"));
  EXPECT_FALSE(e2e::PassLeftOver(install));
}

// A pass that replaces Update.exe itself: the old program, which Windows may
// hold while it runs, is gone after the next start at the latest.
TEST_F(TransactionE2E, APassThatReplacesTheUpdaterLeavesNoOldProgram) {
  InstallFolder install(E2E_UPDATE_EXE);
  const std::string program = tarvo_test::ReadFile(install.UpdateExe()).value_or("");
  ASSERT_FALSE(program.empty());
  const std::string newer = program + std::string("\0new updater", 12);  // runs the same, reads apart
  Prepare(install, {{"Update.exe", newer}, {"Tarvo.dll", "program 1.1"}},
          "[FILES]\r\nCOPY=<TARGETDIR>,Update.exe\r\nCOPY=<TARGETDIR>,Tarvo.dll\r\n");
  EXPECT_EQ(kFinished, RunPass(install).back());
  EXPECT_EQ(newer, tarvo_test::ReadFile(install.UpdateExe()).value_or(""));
  // The next start finds nothing to update, and cleans up.
  Process next(install.UpdateExe(), "");
  EXPECT_EQ(0u, next.WaitForExit(kQuick));
  EXPECT_FALSE(e2e::PassLeftOver(install)) << "the old program stayed in the backup";
  EXPECT_EQ("1.1", e2e::Installed("VerMain"));
}

}  // namespace
