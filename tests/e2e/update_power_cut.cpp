// The Wine half of tools/power-cut-wine.sh (on demand, as root; not in CI):
// the whole Wine world, install folder and registry files, lies on an ext4
// image that the script shuts down as a power cut would. This program makes
// the moments and judges the next start:
//
//   update_power_cut.exe reference STATEDIR   a whole pass in a folder of its own: the complete state
//   update_power_cut.exe prepare STATEDIR     the install of 1.0 in C:\power\install: the state before
//   update_power_cut.exe pass STATEDIR AT     a pass of the real Update.exe, which writes STATEDIR\moment
//                                             once it is at AT, then waits to be cut off
//   update_power_cut.exe check STATEDIR       the next start; prints the verdict, exit 0 when it holds
//
// AT is "move:TEXT" (held before the first MoveFileA naming TEXT: a file of
// the install about to be renamed into place) or "complete" (the dialog has
// shown that the update is complete). STATEDIR is a folder outside the image,
// where the states before and after are kept between the runs.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "e2e/update_dialog_view.h"
// After windows.h, which e2e_world.h brings.
#include <shlwapi.h>

namespace {

using namespace e2e::dialog;
using e2e::IsUpdateDialog;
using e2e::Process;
using e2e::State;

const char kScriptKey[] = "Software\\Tarvo\\E2E";
const char kInstall[] = "C:\\power\\install";
const char kReference[] = "C:\\power\\reference";

std::string Script() {
  std::string script = "[FOLDER]\r\nCREATE=<TARGETDIR>\\lib\r\n[FILES]\r\n";
  for (int i = 0; i < 40; ++i) script += "COPY=<TARGETDIR>,lib\\f" + std::to_string(i) + ".dll\r\n";
  script += "DELETE=<TARGETDIR>,old.txt\r\nCOPY=<TARGETDIR>\\config,tarvo.dat\r\nCOPY=<TARGETDIR>,Tarvo.dll\r\n";
  script += "[REGISTRY]\r\nADDKEY=HKCU\\Software\\Tarvo\\E2E\\Made\r\nDELVAL=HKCU\\Software\\Tarvo\\E2E,Gone\r\n";
  script += "ADDVAL=HKCU\\Software\\Tarvo\\E2E,Server,STR,new.example\r\n";
  return script;
}

void PutRelease() {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 40; ++i) files.push_back({"lib/f" + std::to_string(i) + ".dll", e2e::Noise(256 << 10, 100 + i)});
  files.push_back({"Tarvo.dll", e2e::Noise(8 << 20, 7)});
  files.push_back({"tarvo.dat", e2e::DataFile("0110", "data 1.1")});
  e2e::PutOnServer("powercut\\program.zip", e2e::MakeZip(files));
  e2e::PutOnServer("UpdateInfo_279.php", "[Main]\r\nVERSION=1.1\r\nDOWNLOADURL=" +
                                             e2e::ServerUrl("powercut/program.zip") + "\r\n[END]\r\n" + Script());
}

// Version 1.0 in folder, with the programs beside it, and its registry rows.
void Prepare(const std::string& folder) {
  tarvo_test::RemoveTree(folder);
  CreateDirectoryA("C:\\power", nullptr);
  CreateDirectoryA(folder.c_str(), nullptr);
  CopyFileA(e2e::WinePath(E2E_UPDATE_EXE).c_str(), (folder + "\\Update.exe").c_str(), FALSE);
  CopyFileA(e2e::WinePath(E2E_CLIENT_EXE).c_str(), (folder + "\\Tarvo.exe").c_str(), FALSE);
  e2e::ClearInstallKey();
  e2e::SetInstalled("VerMain", "1.0");
  tarvo_test::WriteFile(folder + "\\config\\tarvo.dat", e2e::DataFile("0100", "data 1.0"));
  tarvo_test::WriteFile(folder + "\\Tarvo.dll", "program 1.0");
  tarvo_test::WriteFile(folder + "\\lib\\f3.dll", "library 1.0");
  tarvo_test::WriteFile(folder + "\\old.txt", "goes with 1.1");
  tarvo_test::WriteFile(folder + "\\notes\\mine.txt", "the user's own");
  SHDeleteKeyA(HKEY_CURRENT_USER, kScriptKey);
  e2e::SetValue(kScriptKey, "Gone", "goes with 1.1");
  e2e::SetValue(kScriptKey, "Server", "old.example");
}

State Snapshot(const std::string& folder) {
  State state, registry;
  e2e::AddFiles(folder, "", state);
  e2e::AddValues(HKEY_CURRENT_USER, "Software\\Tarvo\\Install", registry);
  e2e::AddValues(HKEY_CURRENT_USER, kScriptKey, registry);
  for (auto& entry : registry) {
    for (std::size_t at; (at = entry.second.find(folder)) != std::string::npos;)
      entry.second.replace(at, folder.size(), "<install>");
    state.insert(entry);
  }
  return state;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) hex += {kDigits[c >> 4], kDigits[c & 15]};
  return hex;
}

std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

void Save(const std::string& path, const State& state) {
  std::string text;
  for (const auto& entry : state) text += Hex(entry.first) + " " + Hex(entry.second) + "\n";
  tarvo_test::WriteFile(path, text);
}

bool Load(const std::string& path, State& state) {
  auto text = tarvo_test::ReadFile(path);
  if (!text) return false;
  std::size_t from = 0;
  for (std::size_t end; (end = text->find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = text->substr(from, end - from);
    const std::size_t space = line.find(' ');
    state[Unhex(line.substr(0, space))] = Unhex(line.substr(space + 1));
  }
  return true;
}

// The next start: true when it offered the update (the offer is then declined).
bool NextStart(const std::string& folder, bool& ended) {
  Process next(folder + "\\Update.exe", "");
  HWND offer = e2e::WaitForDialogOf(next, IsUpdateDialog, kQuick);
  if (offer) e2e::ClickButton(offer, IDCANCEL);
  ended = next.WaitForExit(kQuick) != STILL_ACTIVE;
  // What a start that hangs shows: its windows' texts, for the report.
  if (!ended) {
    if (HWND shown = tarvo_test::FindProcessDialog(next.Id(), [](HWND) { return true; }))
      std::printf("  the next start shows: %s | %s\n", e2e::TextOf(shown).c_str(), e2e::StaticTexts(shown).c_str());
  }
  return offer != nullptr;
}

int Reference(const std::string& stateDir) {
  PutRelease();
  Prepare(kReference);
  Process update(std::string(kReference) + "\\Update.exe", "");
  if (!e2e::StartUpdate(update) || update.WaitForExit(kQuick) != 0) {
    std::fprintf(stderr, "the reference pass did not run\n");
    return 2;
  }
  Save(stateDir + "\\complete.state", Snapshot(kReference));
  tarvo_test::RemoveTree(kReference);
  return 0;
}

int Pass(const std::string& stateDir, const std::string& at) {
  e2e::TextRecorder recorder;
  const bool move = at.rfind("move:", 0) == 0;
  if (move) recorder.HoldAt(e2e::TextRecorder::FileStep::Move, at.substr(5));
  Process update(std::string(kInstall) + "\\Update.exe", "");
  if (!e2e::StartUpdate(update, &recorder)) {
    std::fprintf(stderr, "the pass did not start\n");
    return 2;
  }
  const bool reached = e2e::PollUntil(
      [&] {
        if (move) return recorder.Held();
        const std::vector<std::string> texts = recorder.Texts();
        return !texts.empty() && texts.back() == kFinished;
      },
      kQuick);
  if (!reached) {
    std::fprintf(stderr, "the pass never reached %s\n", at.c_str());
    return 2;
  }
  tarvo_test::WriteFile(stateDir + "\\moment", at);
  // The script cuts the volume off and ends this world; until then the pass goes on as it will.
  Sleep(300 * 1000);
  return 2;
}

int Check(const std::string& stateDir) {
  State before, complete;
  if (!Load(stateDir + "\\before.state", before) || !Load(stateDir + "\\complete.state", complete)) {
    std::fprintf(stderr, "no recorded states in %s\n", stateDir.c_str());
    return 2;
  }
  bool ended = false;
  const bool offered = NextStart(kInstall, ended);
  const State after = Snapshot(kInstall);
  const std::string version = e2e::Installed("VerMain");
  const bool folderGone = !tarvo_test::Exists(std::string(kInstall) + "\\Update");
  const char* verdict = "MIXED";
  if (after == before && version == "1.0" && offered) verdict = "all old, the update offered again";
  if (after == complete && version == "1.1" && !offered) verdict = "all new, nothing offered";
  const bool holds = verdict[0] != 'M' && folderGone && ended;
  std::printf("%s; VerMain %s; update folder %s%s\n", verdict, version.c_str(), folderGone ? "gone" : "LEFT",
              ended ? "" : "; the next start did not end");
  if (!holds) {
    const std::string outcome = tarvo_test::ReadFile(std::string(kInstall) + "\\UpdateOutcome.txt").value_or("(none)");
    std::printf("  outcome report of the next start:\n%s\n", outcome.c_str());
    for (const State* side : {&before, &complete}) {
      std::printf("  against the state %s:\n", side == &before ? "before" : "complete");
      for (const auto& entry : after) {
        auto other = side->find(entry.first);
        if (other == side->end()) std::printf("    extra: %s\n", entry.first.c_str());
        else if (other->second != entry.second) std::printf("    differs: %s\n", entry.first.c_str());
      }
      for (const auto& entry : *side)
        if (!after.count(entry.first)) std::printf("    missing: %s\n", entry.first.c_str());
    }
  }
  return holds ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: update_power_cut reference|prepare|pass|check STATEDIR [AT]\n");
    return 2;
  }
  const std::string mode = argv[1], stateDir = argv[2];
  e2e::ProbeListener probe;
  if (mode != "prepare" && !probe.Start()) {
    std::fprintf(stderr, "no listener on the probe host\n");
    return 2;
  }
  if (mode == "reference") return Reference(stateDir);
  if (mode == "prepare") {
    Prepare(kInstall);
    Save(stateDir + "\\before.state", Snapshot(kInstall));
    return 0;
  }
  if (mode == "pass" && argc == 4) return Pass(stateDir, argv[3]);
  if (mode == "check") return Check(stateDir);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
