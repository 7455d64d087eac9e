// Passes that do not run to their end, under Wine, against the update server
// on loopback: Cancel in each step, a row that fails, a download that fails,
// the process killed in the middle of the install, names that mean something
// else, an archive whose entries share bytes. After each, every file of the
// install folder (the data file among them) and the registry rows of the
// script are as before the pass, the dialog said so, the version is the old
// one, and the next pass offers the update again and completes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "e2e/update_dialog_view.h"
// After windows.h, which e2e_world.h brings.
#include <shlwapi.h>
#include "update/install/install_settings.h"

namespace {

using namespace e2e::dialog;
using e2e::AddFiles;
using e2e::AddValues;
using e2e::DataFile;
using e2e::InstallFolder;
using e2e::JournalLines;
using e2e::IsUpdateDialog;
using e2e::Process;
using e2e::StartUpdate;
using e2e::SetValue;
using e2e::State;
using Files = std::vector<std::pair<std::string, std::string>>;

const char kAlreadyRunning[] = "이미 업데이트가 진행 중입니다. 잠시후에 다시 실행하여 주십시요.";
const char kScriptKey[] = "Software\\Tarvo\\E2E";

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A stored ZIP archive written byte by byte, for names no archiver writes (a
// NUL inside) and for entries that point at another entry's bytes: an entry
// with data "=N" is another central record of entry N's local header and data.
std::string StoredZip(const Files& entries) {
  std::string out, central;
  std::vector<std::uint32_t> offsets;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sums;  // crc, size
  for (const auto& entry : entries) {
    std::uint32_t offset, crc, size;
    if (entry.second.size() > 1 && entry.second[0] == '=') {
      std::size_t other = std::stoul(entry.second.substr(1));
      offset = offsets[other];
      crc = sums[other].first;
      size = sums[other].second;
    } else {
      offset = static_cast<std::uint32_t>(out.size());
      crc = Crc32(entry.second);
      size = static_cast<std::uint32_t>(entry.second.size());
      Put32(out, 0x04034b50);
      Put16(out, 10);
      Put16(out, 0);
      Put16(out, 0);
      Put16(out, 0);
      Put16(out, 0x21);
      Put32(out, crc);
      Put32(out, size);
      Put32(out, size);
      Put16(out, static_cast<unsigned>(entry.first.size()));
      Put16(out, 0);
      out += entry.first + entry.second;
    }
    offsets.push_back(offset);
    sums.emplace_back(crc, size);
    Put32(central, 0x02014b50);
    Put16(central, 20);
    Put16(central, 10);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0x21);
    Put32(central, crc);
    Put32(central, size);
    Put32(central, size);
    Put16(central, static_cast<unsigned>(entry.first.size()));
    for (int i = 0; i < 4; ++i) Put16(central, 0);
    Put32(central, 0);
    Put32(central, offset);
    central += entry.first;
  }
  const std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<unsigned>(entries.size()));
  Put16(out, static_cast<unsigned>(entries.size()));
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);
  return out;
}

bool IsBoxWith(HWND window, const std::string& text) {
  return e2e::StaticTexts(window).find(text) != std::string::npos && GetDlgItem(window, IDOK) != nullptr;
}

class Interruptions : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(probe_.Start()) << "no listener on " E2E_PROBE_HOST ":80"; }
  void TearDown() override { SHDeleteKeyA(HKEY_CURRENT_USER, kScriptKey); }

  // The files of program version 1.1 (mode 1): many small ones, then one
  // large one.
  static Files ProgramFiles() {
    Files files;
    for (int i = 0; i < 16; ++i) files.push_back({"lib/f" + std::to_string(i) + ".dll", e2e::Noise(1 << 20, 100 + i)});
    files.push_back({"Tarvo.dll", e2e::Noise(16 << 20, 7)});
    files.push_back({"tarvo.dat", DataFile("0200", "data 1.1")});
    return files;
  }
  static std::string ProgramScript() {
    std::string script = "[FOLDER]\r\nCREATE=<TARGETDIR>\\lib\r\n[FILES]\r\n";
    for (int i = 0; i < 16; ++i) script += "COPY=<TARGETDIR>,lib\\f" + std::to_string(i) + ".dll\r\n";
    script += "DELETE=<TARGETDIR>,old.txt\r\nCOPY=<TARGETDIR>\\config,tarvo.dat\r\nCOPY=<TARGETDIR>,Tarvo.dll\r\n";
    script += "[REGISTRY]\r\nADDVAL=HKCU\\Software\\Tarvo\\Install,Skin,<TARGETDIR>\\skin\r\n";
    script += "ADDKEY=HKCU\\Software\\Tarvo\\E2E\\Made\r\nDELVAL=HKCU\\Software\\Tarvo\\E2E,Gone\r\n";
    return script;
  }

  // An install of version 1.0 whose files the update replaces, and the offer.
  void Prepare(InstallFolder& install, const std::string& downloadUrl, const std::string& script = ProgramScript()) {
    e2e::SetInstalled("VerMain", "1.0");
    e2e::SetInstalled("OptVerMain", "7");
    install.WriteDataFile("0100");
    tarvo_test::WriteFile(install.Join("Tarvo.dll"), "program 1.0");
    tarvo_test::WriteFile(install.Join("lib\\f3.dll"), "library 1.0");
    tarvo_test::WriteFile(install.Join("old.txt"), "goes with 1.1");
    SHDeleteKeyA(HKEY_CURRENT_USER, kScriptKey);
    SetValue(kScriptKey, "Gone", "goes with 1.1");
    e2e::PutOnServer("UpdateInfo_279.php",
                     "[Main]\r\nVERSION=1.1\r\nDOWNLOADURL=" + downloadUrl + "\r\n[END]\r\n" + script);
  }

  // Every file and the registry rows, with the install folder's own path
  // written as <install>, so that two install folders compare.
  static State Snapshot(const InstallFolder& install) { return e2e::InstallState(install, kScriptKey); }

  // Serves the program archive once per test run.
  std::string ProgramUrl() {
    static std::string url;
    if (url.empty()) {
      std::string zip = e2e::MakeZip(ProgramFiles());
      EXPECT_FALSE(zip.empty());
      e2e::PutOnServer("interrupt\\program.zip", zip);
      url = e2e::ServerUrl("interrupt/program.zip");
    }
    return url;
  }

  // A pass run to its end: the update is installed completely (as in
  // complete, when given).
  void CompleteUpdate(InstallFolder& install, const State* complete) {
    Process update(install.UpdateExe(), "");
    HWND dialog = StartUpdate(update);
    ASSERT_NE(nullptr, dialog) << "the next pass did not offer the update";
    EXPECT_EQ(0u, update.WaitForExit(kQuick));
    if (complete) {
      EXPECT_EQ(*complete, Snapshot(install));
    }
    EXPECT_EQ("1.1", e2e::Installed("VerMain"));
    EXPECT_FALSE(e2e::PassLeftOver(install));
  }

  // After a pass that failed: the failure text, the state before, the old
  // version, the client started, nothing left over.
  void ExpectFailedPass(Process& update, InstallFolder& install, const e2e::TextRecorder& recorder,
                        const State& before) {
    EXPECT_EQ(0u, update.WaitForExit(kQuick));
    std::vector<std::string> texts = recorder.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_TRUE(IsNotFinished(texts.back())) << texts.back();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string(kFinished)), 0);
    EXPECT_EQ(before, Snapshot(install));
    EXPECT_EQ("1.0", e2e::Installed("VerMain"));
    EXPECT_TRUE(install.WaitForClient(kQuick)) << "the client was not started again";
    EXPECT_FALSE(e2e::PassLeftOver(install));
  }

  // The state a complete pass leaves, from a pass that ran through.
  State CompleteState() {
    static State complete;
    if (complete.empty()) {
      InstallFolder install(E2E_UPDATE_EXE);
      Prepare(install, ProgramUrl());
      CompleteUpdate(install, nullptr);
      complete = Snapshot(install);
      EXPECT_EQ("1.1", e2e::Installed("VerMain"));
      EXPECT_EQ(tarvo_test::ReadFile(install.Join("config\\tarvo.dat")).value_or(""), DataFile("0200", "data 1.1"));
      EXPECT_EQ(complete.count("file old.txt"), 0u);
    }
    return complete;
  }

  // Mode 5 (option and data file), each archive with enough that its unpack
  // and install take a moment: option 7 and data 0100 installed, 8 and 0200
  // offered.
  void PrepareModeFive(InstallFolder& install) {
    static std::string document;
    if (document.empty()) {
      Files option = {{"servers.lst", "server list 8"}}, data = {{"tarvo.dat", DataFile("0200", "data 8")}};
      std::string rows = "COPY=<TARGETDIR>\\data,servers.lst\r\nCOPY=<TARGETDIR>\\config,tarvo.dat\r\n";
      for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i);
        option.push_back({"opt" + n + ".bin", e2e::Noise(2 << 20, 300 + i)});
        data.push_back({"dat" + n + ".bin", e2e::Noise(2 << 20, 400 + i)});
        rows += "COPY=<TARGETDIR>\\data,opt" + n + ".bin\r\nCOPY=<TARGETDIR>\\data,dat" + n + ".bin\r\n";
      }
      e2e::PutOnServer("interrupt5\\option.zip", e2e::MakeZip(option));
      e2e::PutOnServer("interrupt5\\data.zip", e2e::MakeZip(data));
      document = "[Main]\r\nVERSION=1.0\r\nOPT_VERSION=8\r\nDAT_VERSION=0200\r\nDOWN_OPT_URL=" +
                 e2e::ServerUrl("interrupt5/option.zip") + "\r\nDOWN_DAT_URL=" + e2e::ServerUrl("interrupt5/data.zip") +
                 "\r\n[END]\r\n[FILES]\r\n" + rows;
    }
    e2e::SetInstalled("VerMain", "1.0");
    e2e::SetInstalled("OptVerMain", "7");
    install.WriteDataFile("0100");
    tarvo_test::WriteFile(install.Join("data\\servers.lst"), "server list 7");
    e2e::PutOnServer("UpdateInfo_279.php", document);
  }

  e2e::ProbeListener probe_;
};

// The user's Cancel lands as the dialog is given the text of each step, while
// the job that gave it waits (TextRecorder): whatever the machine's speed, the
// pass is then undecided, and everything is played back.
TEST_F(Interruptions, CancelInEachStepOfModeOneChangesNothing) {
  const State complete = CompleteState();
  // Texts after the button: download, unpack, install.
  const char* const steps[] = {kDownloading, kUnpacking, kInstalling};
  for (int at = 1; at <= 3; ++at) {
    SCOPED_TRACE(steps[at - 1]);
    InstallFolder install(E2E_UPDATE_EXE);
    Prepare(install, ProgramUrl());
    const State before = Snapshot(install);
    {
      e2e::TextRecorder recorder(e2e::TextRecorder::AtText::Cancel, at);
      Process update(install.UpdateExe(), "");
      HWND dialog = StartUpdate(update, &recorder);
      ASSERT_NE(nullptr, dialog);
      EXPECT_EQ(0u, update.WaitForExit(kQuick));
      const std::vector<std::string> texts = recorder.Texts();
      ASSERT_GE(texts.size(), static_cast<std::size_t>(at));
      EXPECT_EQ(steps[at - 1], texts[at - 1]);
      EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string(kFinished)), 0);
      EXPECT_EQ(before, Snapshot(install));
      EXPECT_EQ("1.0", e2e::Installed("VerMain"));
      EXPECT_TRUE(install.ClientStarts().empty()) << "a cancelled pass started the client";
      EXPECT_FALSE(e2e::PassLeftOver(install));
    }
    CompleteUpdate(install, &complete);
  }
}

// A Cancel while the download waits for a server that stopped sending: the
// blocked read is broken off, and within a second the window and the process
// are gone, with nothing changed and the client not started.
TEST_F(Interruptions, CancelDuringAStalledReadEndsTheProcessAtOnce) {
  InstallFolder install(E2E_UPDATE_EXE);
  // A tenth of the body, then nothing for an hour.
  Prepare(install, e2e::ServerUrl("body/stalled/size=1000000,piece=100000,piece_delay=3600000/program.zip"));
  const State before = Snapshot(install);
  Process update(install.UpdateExe(), "");
  HWND dialog = StartUpdate(update);
  ASSERT_NE(nullptr, dialog);
  ASSERT_TRUE(e2e::PollUntil([&] { return e2e::ProgressPos(dialog, kProgress) > 0; }, kQuick))
      << "the first bytes never showed";
  const DWORD pressed = GetTickCount();
  EXPECT_TRUE(e2e::ClickButton(dialog, IDCANCEL));
  EXPECT_EQ(0u, update.WaitForExit(kQuick));
  const DWORD took = GetTickCount() - pressed;
  std::printf("the process ended %lu ms after Cancel\n", static_cast<unsigned long>(took));
  EXPECT_LE(took, 1000u);
  EXPECT_EQ(before, Snapshot(install));
  EXPECT_EQ("1.0", e2e::Installed("VerMain"));
  EXPECT_TRUE(install.ClientStarts().empty()) << "a cancelled pass started the client";
  EXPECT_FALSE(tarvo_test::Exists(install.Join("UpdateBackup")));
}

// A Cancel in the close delay, after the pass was committed, leaves the update
// installed, and the client starts as after any finished pass.
TEST_F(Interruptions, CancelAfterTheCommitKeepsTheUpdate) {
  const State complete = CompleteState();
  InstallFolder install(E2E_UPDATE_EXE);
  Prepare(install, ProgramUrl());
  e2e::TextRecorder recorder(e2e::TextRecorder::AtText::Cancel, 4);
  Process update(install.UpdateExe(), "");
  ASSERT_NE(nullptr, StartUpdate(update, &recorder));
  EXPECT_EQ(0u, update.WaitForExit(kQuick));
  EXPECT_EQ((std::vector<std::string>{kDownloading, kUnpacking, kInstalling, kFinished}), recorder.Texts());
  EXPECT_EQ(complete, Snapshot(install));
  EXPECT_EQ("1.1", e2e::Installed("VerMain"));
  EXPECT_TRUE(install.WaitForClient(kQuick)) << "the client was not started again";
  EXPECT_FALSE(e2e::PassLeftOver(install));
}

TEST_F(Interruptions, CancelInEachStepOfModeFiveChangesNothing) {
  // The texts of mode 5, and which of them the user cancels in (by position).
  for (std::size_t at : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(testing::Message() << "cancelled at text " << at);
    InstallFolder install(E2E_UPDATE_EXE);
    PrepareModeFive(install);
    const State before = Snapshot(install);
    // Texts after the button: download, unpack, install, unpack, install.
    e2e::TextRecorder recorder(e2e::TextRecorder::AtText::Cancel, static_cast<int>(at));
    Process update(install.UpdateExe(), "");
    ASSERT_NE(nullptr, StartUpdate(update, &recorder));
    EXPECT_EQ(0u, update.WaitForExit(kQuick));
    const std::vector<std::string> texts = recorder.Texts();
    EXPECT_EQ(at, texts.size());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string(kFinished)), 0);
    EXPECT_EQ(before, Snapshot(install));
    EXPECT_EQ("7", e2e::Installed("OptVerMain"));
    EXPECT_TRUE(install.ClientStarts().empty());
  }
}

// A file of the install held open without sharing by another program (this
// test): its row fails in the middle of the script, and the whole pass goes.
TEST_F(Interruptions, ARowThatFailsPlaysThePassBack) {
  const State complete = CompleteState();
  InstallFolder install(E2E_UPDATE_EXE);
  Prepare(install, ProgramUrl());
  const State before = Snapshot(install);
  {
    HANDLE held = CreateFileA(install.Join("lib\\f3.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    e2e::TextRecorder recorder;
    Process update(install.UpdateExe(), "");
    ASSERT_NE(nullptr, StartUpdate(update, &recorder));
    EXPECT_EQ(0u, update.WaitForExit(kQuick));
    CloseHandle(held);
    EXPECT_EQ((std::vector<std::string>{kDownloading, kUnpacking, kInstalling, kNotFinished}), FirstLines(recorder.Texts()));
    ExpectFailedPass(update, install, recorder, before);
    const std::string report = tarvo_test::ReadFile(install.Join("UpdateOutcome.txt")).value_or("");
    const std::size_t row = report.find("\r\nrow failed: ");
    EXPECT_TRUE(row != std::string::npos && report.find("f3.dll\r\n", row) != std::string::npos) << report;
    // It says why: the system's sharing violation.
    EXPECT_EQ(row, report.find("\r\nrow failed: file in use (system error 32): ")) << report;
    EXPECT_NE(std::string::npos, report.find("\r\nresult: not installed: the pass was played back\r\n")) << report;
  }
  CompleteUpdate(install, &complete);
}

// A download that fails, a name in the address or in the archive that would
// mean something else, an archive whose entries share bytes: nothing is
// installed, and the dialog says that the update did not finish.
TEST_F(Interruptions, WhatCannotBeFetchedOrUnpackedInstallsNothing) {
  const State complete = CompleteState();
  struct Case {
    std::string name;
    std::string address;  // on the server; the archive is put there when given
    std::string archive;
    std::string reported;  // what the outcome report says of it; empty: not looked at
  };
  std::vector<Case> cases = {
      {"404", "interrupt/missing.zip", "", "/interrupt/missing.zip: HTTP 404\r\n"},
      {"a body that breaks off", "body/broken/size=200000,reset_after=5000/program.zip", "",
       "/program.zip: the body broke off after "},
      {"overlapping entries", "names/overlap.zip",
       StoredZip({{"Tarvo.dll", std::string(4000, 'x')}, {"lib/f1.dll", "=0"}, {"lib/f2.dll", "=0"}}),
       ".zip: not a ZIP archive that can be read\r\n"},
  };
  for (const char* device : {"CON", "nul.zip", "COM1.zip", "lpt1", "COM\xA9\xF6.zip", "LPT\xA9\xF8", "CONIN$",
                             "conout$.zip"}) {
    cases.push_back({std::string("address ") + device, std::string("body/device/size=3000/") + device, "", ""});
    cases.push_back({std::string("entry ") + device, "names/entry.zip",
                     StoredZip({{"Tarvo.dll", "new program"}, {std::string("lib/") + device, "device"}}), ""});
  }
  cases.push_back({"address with a NUL", std::string("body/nul/size=3000/..\0x", 23), "", ""});
  cases.push_back({"entry with a NUL", "names/nul-entry.zip",
                   StoredZip({{"Tarvo.dll", "new program"}, {std::string("..\0x", 4), "climbs"}}), ""});
  cases.push_back({"entry with a control byte", "names/ctl-entry.zip",
                   StoredZip({{"Tarvo.dll", "new program"}, {"lib/a\x01.dll", "control"}}), ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallFolder install(E2E_UPDATE_EXE);
    std::string address = c.address;
    if (!c.archive.empty()) {
      address = "names/" + tarvo_test::UniqueName("archive") + ".zip";
      e2e::PutOnServer(address, c.archive);
    }
    Prepare(install, e2e::ServerUrl(address),
            "[FILES]\r\nCOPY=<TARGETDIR>,Tarvo.dll\r\n[REGISTRY]\r\nDELVAL=HKCU\\Software\\Tarvo\\E2E,Gone\r\n");
    const State before = Snapshot(install);
    e2e::TextRecorder recorder;
    Process update(install.UpdateExe(), "");
    ASSERT_NE(nullptr, StartUpdate(update, &recorder));
    ExpectFailedPass(update, install, recorder, before);
    EXPECT_FALSE(tarvo_test::Exists(install.Path() + "\\..\\x")) << "a name reached the folder above";
    const std::string report = tarvo_test::ReadFile(install.Join("UpdateOutcome.txt")).value_or("");
    EXPECT_EQ(0u, report.find("time: ")) << report;
    EXPECT_NE(std::string::npos, report.find(c.reported)) << report;
    EXPECT_NE(std::string::npos, report.find("\r\nresult: not installed: the pass was played back\r\n")) << report;
    if (&c == &cases.front()) {
      // Once the archive is there, the next pass offers the update again and completes it.
      Prepare(install, ProgramUrl());
      CompleteUpdate(install, &complete);
    }
  }
}

// TerminateProcess at points of a pass where the program is held: as the
// install begins (nothing done yet), and in mode 5 after the first archive's
// rows have run and before the second's unpack or install. The next start
// plays the journal back before it offers the update again, which then
// completes.
TEST_F(Interruptions, KilledInTheMiddleOfThePass) {
  const State complete = CompleteState();
  struct Case {
    bool modeFive;
    int atText;
    const char* name;
  };
  const Case cases[] = {{false, 3, "mode 1, as the install begins"},
                        {true, 4, "mode 5, before the second unpack"},
                        {true, 5, "mode 5, before the second install"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallFolder install(E2E_UPDATE_EXE);
    if (c.modeFive) {
      PrepareModeFive(install);
    } else {
      Prepare(install, ProgramUrl());
    }
    const State before = Snapshot(install);
    {
      e2e::TextRecorder recorder(e2e::TextRecorder::AtText::Hold, c.atText);
      Process update(install.UpdateExe(), "");
      ASSERT_NE(nullptr, StartUpdate(update, &recorder));
      ASSERT_TRUE(e2e::PollUntil([&] { return recorder.Held(); }, kQuick)) << "the pass was not held";
      if (c.modeFive) {
        EXPECT_GT(JournalLines(install), 0u) << "nothing was installed before the kill";
      }
      ASSERT_TRUE(TerminateProcess(update.Handle(), 9));
      EXPECT_EQ(9u, update.WaitForExit(kQuick));
    }
    Process next(install.UpdateExe(), "");
    HWND dialog = e2e::WaitForDialogOf(next, IsUpdateDialog, kQuick);
    ASSERT_NE(nullptr, dialog) << "the next pass did not offer the update";
    EXPECT_EQ(before, Snapshot(install)) << "the next start did not play the killed pass back";
    EXPECT_EQ("1.0", e2e::Installed("VerMain"));
    EXPECT_EQ("7", e2e::Installed("OptVerMain"));
    EXPECT_TRUE(e2e::ClickButton(dialog, kUpdateButton));
    EXPECT_EQ(0u, next.WaitForExit(kQuick));
    if (c.modeFive) {
      EXPECT_EQ("8", e2e::Installed("OptVerMain"));
      EXPECT_EQ("server list 8", tarvo_test::ReadFile(install.Join("data\\servers.lst")).value_or(""));
      EXPECT_EQ(DataFile("0200", "data 8"), tarvo_test::ReadFile(install.Join("config\\tarvo.dat")).value_or(""));
    } else {
      EXPECT_EQ(complete, Snapshot(install));
    }
    EXPECT_FALSE(e2e::PassLeftOver(install));
  }
}

// Two updaters started together: one offers the update, the other tells the
// user that an update is already under way and ends.
TEST_F(Interruptions, TwoUpdatersStartedTogether) {
  InstallFolder install(E2E_UPDATE_EXE);
  Prepare(install, ProgramUrl());
  Process first(install.UpdateExe(), "");
  Process second(install.UpdateExe(), "");
  HWND box = nullptr, dialog = nullptr;
  Process* boxed = nullptr;
  ASSERT_TRUE(e2e::PollUntil(
      [&] {
        for (Process* p : {&first, &second}) {
          if (!box) {
            box = e2e::WaitForDialogOf(*p, [](HWND w) { return IsBoxWith(w, kAlreadyRunning); }, 0);
            if (box) boxed = p;
          }
          if (!dialog) dialog = e2e::WaitForDialogOf(*p, IsUpdateDialog, 0);
        }
        return box && dialog;
      },
      kQuick))
      << "not one dialog and one box";
  EXPECT_EQ("Update", e2e::TextOf(box));
  EXPECT_TRUE(e2e::ClickButton(box, IDOK));
  EXPECT_EQ(1u, boxed->WaitForExit(kQuick));
  EXPECT_TRUE(e2e::ClickButton(dialog, IDCANCEL));
  EXPECT_EQ(0u, (boxed == &first ? second : first).WaitForExit(kQuick));
}

}  // namespace
