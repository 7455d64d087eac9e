// The kill campaign (tools/kill-campaign.sh runs it on demand; not in CI):
// K passes of the real Update.exe, each killed at a random point of the
// download, the unpacking, the install or the finish, half of them with
// TerminateProcess (all threads held first) and half with kill -9 from the
// Linux side (asked of the script through a file). Each kill is followed by a
// normal start, after which the install must be in one of the two allowed
// states (before the pass with the update offered again, or complete with
// nothing to do) and the update folder must be gone.
//
//   update_kill_campaign.exe K SEED KILLDIR
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "e2e/update_dialog_view.h"
// After windows.h, which e2e_world.h brings.
#include <shlwapi.h>

namespace {

using namespace e2e::dialog;
using e2e::InstallFolder;
using e2e::IsUpdateDialog;
using e2e::JournalLines;
using e2e::Process;
using e2e::State;

const char kScriptKey[] = "Software\\Tarvo\\E2E";
const char* const kPhases[] = {"download", "unpack", "install", "finish"};

std::string Script() {
  std::string script = "[FOLDER]\r\nCREATE=<TARGETDIR>\\lib\r\n[FILES]\r\n";
  for (int i = 0; i < 40; ++i) script += "COPY=<TARGETDIR>,lib\\f" + std::to_string(i) + ".dll\r\n";
  script += "DELETE=<TARGETDIR>,old.txt\r\nCOPY=<TARGETDIR>\\config,tarvo.dat\r\nCOPY=<TARGETDIR>,Tarvo.dll\r\n";
  script += "[REGISTRY]\r\nADDKEY=HKCU\\Software\\Tarvo\\E2E\\Made\r\nDELVAL=HKCU\\Software\\Tarvo\\E2E,Gone\r\n";
  return script;
}

void Prepare(InstallFolder& install, const std::string& url) {
  e2e::SetInstalled("VerMain", "1.0");
  install.WriteDataFile("0100");
  tarvo_test::WriteFile(install.Join("Tarvo.dll"), "program 1.0");
  tarvo_test::WriteFile(install.Join("lib\\f3.dll"), "library 1.0");
  tarvo_test::WriteFile(install.Join("old.txt"), "goes with 1.1");
  SHDeleteKeyA(HKEY_CURRENT_USER, kScriptKey);
  e2e::SetValue(kScriptKey, "Gone", "goes with 1.1");
  e2e::PutOnServer("UpdateInfo_279.php", "[Main]\r\nVERSION=1.1\r\nDOWNLOADURL=" + url + "\r\n[END]\r\n" + Script());
}

State Snapshot(const InstallFolder& install) { return e2e::InstallState(install, kScriptKey); }

// Asks the script to kill -9 the Linux process of the updater, found by its
// install folder, and waits for its answer.
bool KillNine(const std::string& killDir, const InstallFolder& install) {
  const std::string request = killDir + "\\request", done = killDir + "\\done";
  DeleteFileA(done.c_str());
  const std::string name = install.Path().substr(install.Path().find_last_of('\\') + 1);
  tarvo_test::WriteFile(request + ".part", name);
  MoveFileA((request + ".part").c_str(), request.c_str());
  return e2e::PollUntil([&] { return tarvo_test::Exists(done); }, kQuick);
}

struct Tally {
  int runs = 0, before = 0, complete = 0, other = 0, folderLeft = 0, noKill = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: update_kill_campaign K SEED KILLDIR\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
  const std::string killDir = argv[3];
  e2e::ProbeListener probe;
  if (!probe.Start()) {
    std::fprintf(stderr, "no listener on the probe host\n");
    return 2;
  }

  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 40; ++i) files.push_back({"lib/f" + std::to_string(i) + ".dll", e2e::Noise(256 << 10, 100 + i)});
  files.push_back({"Tarvo.dll", e2e::Noise(24 << 20, 7)});
  files.push_back({"tarvo.dat", e2e::DataFile("0200", "data 1.1")});
  e2e::PutOnServer("campaign\\program.zip", e2e::MakeZip(files));
  const std::string url = e2e::ServerUrl("campaign/program.zip");

  // The complete state, from a pass that ran through.
  State complete;
  {
    InstallFolder install(E2E_UPDATE_EXE);
    Prepare(install, url);
    Process update(install.UpdateExe(), "");
    if (!e2e::StartUpdate(update) || update.WaitForExit(kQuick) != 0) {
      std::fprintf(stderr, "the complete pass did not run\n");
      return 2;
    }
    complete = Snapshot(install);
  }

  std::map<std::string, Tally> tallies;  // by "phase, method"
  int failures = 0;
  for (int run = 1; run <= runs; ++run) {
    const int phase = static_cast<int>(random() % 4);
    const bool nine = random() % 2 == 0;
    const unsigned lines = 3 + random() % 60;
    const DWORD delay = random() % 40;
    InstallFolder install(E2E_UPDATE_EXE);
    Prepare(install, url);
    const State before = Snapshot(install);

    e2e::TextRecorder recorder;
    Process update(install.UpdateExe(), "");
    if (!e2e::StartUpdate(update, &recorder)) {
      std::fprintf(stderr, "run %d: the pass did not start\n", run);
      return 2;
    }
    bool journalSeen = false;
    e2e::PollUntil(
        [&] {
          const std::vector<std::string> texts = recorder.Texts();
          const std::string last = texts.empty() ? std::string() : texts.back();
          const std::size_t journal = JournalLines(install);
          journalSeen |= journal > 0;
          switch (phase) {
            case 0:
              return last == kDownloading && tarvo_test::Exists(install.Join("Update\\program.zip"));
            case 1:
              return last == kUnpacking && tarvo_test::Exists(install.Join("Update\\lib"));
            case 2:
              return journal >= lines;
            default:
              return (journalSeen && journal == 0) || !update.Running();
          }
        },
        kQuick);
    Sleep(delay);
    const std::vector<std::string> texts = recorder.Texts();
    // Past the commit the journal is gone while the install's text still shows.
    const bool committed = journalSeen && JournalLines(install) == 0;
    const std::string last = texts.empty() ? std::string() : texts.back();
    const std::string seen = committed || last == kFinished || IsNotFinished(last) ? "finish"
                             : last == kDownloading                                ? "download"
                             : last == kUnpacking                                  ? "unpack"
                             : last == kInstalling                                 ? "install"
                                                                                   : "start";
    bool killed;
    if (nine) {
      killed = update.Running() && KillNine(killDir, install);
    } else {
      e2e::Freeze all(update.Id(), 0);
      killed = TerminateProcess(update.Handle(), 9) != FALSE;
    }
    update.WaitForExit(kQuick);
    Tally& tally = tallies[seen + ", " + (nine ? "kill -9" : "TerminateProcess")];
    ++tally.runs;
    if (!killed) ++tally.noKill;

    // The next normal start: the update offered again over the state before,
    // or nothing to do over the complete state.
    Process next(install.UpdateExe(), "");
    HWND offer = nullptr;
    e2e::PollUntil(
        [&] {
          offer = e2e::WaitForDialogOf(next, IsUpdateDialog, 0);
          return offer || !next.Running();
        },
        kQuick);
    const State after = Snapshot(install);
    const bool folderGone = !tarvo_test::Exists(install.Join("Update"));
    const char* verdict = "other";
    if (offer && after == before && e2e::Installed("VerMain") == "1.0") {
      verdict = "before";
      ++tally.before;
    } else if (!offer && after == complete && e2e::Installed("VerMain") == "1.1") {
      verdict = "complete";
      ++tally.complete;
    } else {
      ++tally.other;
      ++failures;
    }
    if (!folderGone) {
      ++tally.folderLeft;
      ++failures;
    }
    if (offer) {
      e2e::ClickButton(offer, IDCANCEL);
    }
    next.WaitForExit(kQuick);
    std::printf("run %d: aimed at %s, killed in %s by %s%s: %s, update folder %s\n", run, kPhases[phase],
                seen.c_str(), nine ? "kill -9" : "TerminateProcess", killed ? "" : " (it had ended)", verdict,
                folderGone ? "gone" : "LEFT");
    if (std::string(verdict) == "other") {
      for (const auto& entry : after) {
        auto b = before.find(entry.first);
        auto c = complete.find(entry.first);
        if ((b == before.end() || b->second != entry.second) && (c == complete.end() || c->second != entry.second)) {
          std::printf("    differs: %s\n", entry.first.c_str());
        }
      }
    }
    std::fflush(stdout);
  }
  std::printf("\nkilled in, by | runs | before | complete | other | update folder left | had ended\n");
  for (const auto& t : tallies) {
    std::printf("%s | %d | %d | %d | %d | %d | %d\n", t.first.c_str(), t.second.runs, t.second.before,
                t.second.complete, t.second.other, t.second.folderLeft, t.second.noKill);
  }
  std::printf("%d runs, %d failures\n", runs, failures);
  SHDeleteKeyA(HKEY_CURRENT_USER, kScriptKey);
  return failures == 0 ? 0 : 1;
}
