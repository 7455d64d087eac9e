#include "update/app/update_app.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/instance_guard.h"
#include "platform/fs.h"
#include "platform/message_box.h"
#include "platform/named_mutex.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "update/app/patch_choice.h"
#include "update/app/probe_target.h"
#include "update/app/document_trust.h"
#include "update/app/update_dialog.h"
#include "update/app/update_mode.h"
#include "update/app/update_strings.h"
#include "update/common/file_helpers.h"
#include "update/common/pass_outcome.h"
#include "update/common/program_folders.h"
#include "update/common/trace.h"
#include "update/document/update_info.h"
#include "update/install/install_settings.h"
#include "update/install/install_transaction.h"
#include "update/install/placeholders.h"
#include "update/res/resource.h"
#include "update/retrieval/info_request.h"

namespace {

const char kProgramTitle[] = "Update";
const char kBackgroundSwitch[] = "/background";
const char kClientParameter[] = "tarvo";
const char kNoConnectionText[] = "인터넷 연결에 실패";
const char kNoServerText[] = "타르바 서버에 접속할 수 없습니다. 잠시후에 다시 실행하여 주십시요.";
const char kAlreadyRunningText[] = "이미 업데이트가 진행 중입니다. 잠시후에 다시 실행하여 주십시요.";
// How long a cancelled job may take to leave its download before the
// process ends under it: well within the second a user waits.
constexpr unsigned kCancelGraceMs = 300;
const char kNotALockText[] =
    "업데이트가 만들지 않은 파일이나 폴더가 잠금 파일 자리에 있어 업데이트할 수 없습니다. "
    "옮긴 뒤 다시 실행하여 주십시요.\n";

// One name per install folder: two updaters of one folder never work in its
// update folder at once. Case does not tell Windows paths apart.
std::string UpdaterMutexName() {
  std::uint32_t hash = 2166136261u;
  for (char c : platform::ExecutablePath()) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 'a' && byte <= 'z') byte = static_cast<unsigned char>(byte - 'a' + 'A');
    hash = (hash ^ byte) * 16777619u;
  }
  char name[32];
  std::snprintf(name, sizeof name, "TarvoUpdate-%08x", static_cast<unsigned>(hash));
  return name;
}

// "program 1.0 -> 2.0, option - -> -, data file - -> -": installed, then offered.
std::string VersionsText(const VersionSet& installed, const VersionSet& offered) {
  auto shown = [](const std::string& version) { return version.empty() ? std::string("-") : version; };
  return "program " + shown(installed.program) + " -> " + shown(offered.program) + ", option " +
         shown(installed.option) + " -> " + shown(offered.option) + ", data file " + shown(installed.dataFile) +
         " -> " + shown(offered.dataFile);
}

}  // namespace

int UpdateApp::InitInstance() {
  // Where the program carries no string table (POSIX), before the first string.
  RegisterUpdateStrings();
  // A failed start only means that the probe never connects.
  platform::NetSession sockets;
  sockets.Start();

  m_bBackground = m_strCmdLine.find(kBackgroundSwitch) != std::string::npos;
  m_strOutcomePath.clear();
  if (!BeginPass() || !ProbeConnection() || !FetchWithRetries()) return 0;

  // The record outlives the dialog: a download job may read it until the
  // dialog object is gone.
  UpdateInfo info;
  UpdateDialog dialog;
  dialog.m_pInfo = &info;
  bool cancelled = false;
  std::string result = "nothing to install";
  if (!OfferUpdate(info, dialog, cancelled, result)) return 0;
  WriteOutcome(result);

  if (!cancelled) RelaunchClient(LoadExpandedString(kClientPathString, std::string()), kClientParameter);
  return 0;
}

bool UpdateApp::BeginPass() {
  // One updater at a time; held until the process ends. No journal is played
  // back before both locks are held.
  const std::string refused = TakeUpdaterLocks();
  if (!refused.empty()) {
    if (!m_bBackground) TellUser(refused);
    EndProcess(1);
    return false;
  }
  // The report is this pass's once it holds the lock; a report that stays at
  // "running" comes from a pass that was killed.
  StartOutcomeReport();
  WriteOutcome("running");
  // What a killed pass left half done is put back before anything else.
  InstallTransaction::RecoverInterrupted(InstallBackupFolder());
  // Nothing left in the update folder counts for this pass.
  RemoveUpdateFolder();

  if (m_bBackground) {
    if (platform::BackgroundInstanceCount() > 0) {
      EndProcess(1);
      return false;
    }
    platform::AddBackgroundInstance();
  }
  return true;
}

bool UpdateApp::FetchWithRetries() {
  for (int calls = 1; !FetchUpdateInfo(); ++calls) {
    if (!m_bBackground) {
      TellUser(kNoServerText);
      EndProcess(1);
      return false;
    }
    if (calls >= kBackgroundFetchCalls) {
      platform::RemoveBackgroundInstance();
      EndProcess(1);
      return false;
    }
    Wait(kBackgroundRetryMs);
  }
  return true;
}

bool UpdateApp::OfferUpdate(UpdateInfo& info, UpdateDialog& dialog, bool& cancelled, std::string& result) {
  const bool parsed = info.ParseText(m_strInfoText);
  if (!parsed) NoteOutcome("document", "cannot be parsed");
  // A document the build cannot trust is one without download keys.
  if (!parsed || !TrustDocument(m_strInfoText, info)) return true;
  const std::string section = info.GetSection();
  VersionSet installed{ReadProgramVersion(section), ReadOptionVersion(section), ReadDataFileVersion()};
  VersionSet offered{info.GetProgramVersion(), info.GetOptVersion(), info.GetDatVersion()};
  UpdateDecision decision = DecideUpdate(installed, offered, info.GetMinVersion());
  dialog.m_strMessage = decision.message;
  dialog.m_mode = decision.mode;
  NoteOutcome("decision", "mode " + std::to_string(ModeNumber(decision.mode)) + ": " + VersionsText(installed, offered));
  if (decision.mode == UpdateMode::kProgram) ChoosePatchArchive(info, installed.program);
  if (!decision.refusal.empty()) {
    NoteOutcome("decision", "refused: " + decision.refusal);
    result = "refused: " + decision.refusal;
  }
  return decision.mode == UpdateMode::kNothing || RunDialog(dialog, cancelled, result);
}

bool UpdateApp::RunDialog(UpdateDialog& dialog, bool& cancelled, std::string& result) {
  cancelled = dialog.DoModal() == platform::kIdCancel;
  result = cancelled ? "cancelled by the user" : "not started";
  std::shared_ptr<UpdateJob> job = dialog.Job();
  if (!job) return true;
  // The job may still run: it stops, plays back what it installed, and ends
  // before the pass goes on. A Cancel after the pass was decided (in the
  // close delay) leaves it as it is, and the client starts as after any
  // finished pass.
  if (cancelled) cancelled = job->Cancel();
  if (cancelled && job->HoldInBlockedDownload(kCancelGraceMs)) {
    WriteOutcome("cancelled by the user, in a download that was left waiting");
    EndNow(0);
    return false;
  }
  job->Join();
  if (!cancelled) result = job->Installed() ? "installed" : "not installed: the pass was played back";
  return true;
}

std::string UpdateApp::TakeUpdaterLocks() {
  if (!m_updaterLock.TryAcquire(UpdaterMutexName())) return kAlreadyRunningText;
  const std::string folder = ProgramFolder();
  const platform::FolderLock::Outcome outcome =
      folder.empty() ? platform::FolderLock::Outcome::kFailed : m_folderLock.TryAcquire(folder, kFolderLockName);
  if (outcome == platform::FolderLock::Outcome::kHeldElsewhere) {
    m_updaterLock.Release();
    return kAlreadyRunningText;
  }
  if (outcome == platform::FolderLock::Outcome::kNotALockFile) {
    // Never run without the folder's lock, and never remove what is not ours:
    // the pass stops, and says what to move away. No updater can hold the
    // lock meanwhile, so the report is this pass's to write.
    m_updaterLock.Release();
    const std::string path = folder + "\\" + kFolderLockName;
    StartOutcomeReport();
    NoteOutcome("lock", path + " is not the updater's lock file (a folder, or a file it did not make); "
                               "it is left as it is: move it away, and the next start updates");
    return kNotALockText + path;
  }
  // A folder that takes no file takes no journal and no install either: the
  // named lock alone then keeps its updaters apart, as before.
  if (outcome == platform::FolderLock::Outcome::kFailed) Trace("Update: no lock file in the install folder\n");
  return std::string();
}

void UpdateApp::ReleaseUpdaterLocks() {
  m_folderLock.Release();
  m_updaterLock.Release();
}

int UpdateApp::ExitInstance() {
  ReleaseUpdaterLocks();
  if (m_bBackground) platform::RemoveBackgroundInstance();
  return 0;
}

bool UpdateApp::ProbeConnection() {
  const ProbeTarget target = ProbeTargetFor(platform::LoadResourceString(kProbeHostString),
                                            platform::LoadResourceString(kUpdateAddressString));
  const std::string where = target.port ? target.host + ":" + std::to_string(target.port) : "(no target)";
  for (int attempts = 1;; ++attempts) {
    if (target.port != 0 && platform::ConnectOnce(target.host, target.port)) {
      NoteOutcome("probe", where + " reached" + (attempts > 1 ? " at attempt " + std::to_string(attempts) : ""));
      return true;
    }
    if (attempts == 1) NoteOutcome("probe", where + " not reached");
    if (m_bBackground) {
      Wait(kBackgroundRetryMs);
      continue;
    }
    if (attempts >= kForegroundProbeAttempts) {
      TellUser(kNoConnectionText);
      EndProcess(1);
      return false;
    }
    Wait(kForegroundProbeRetryMs);
  }
}

int UpdateApp::FetchUpdateInfo() {
  m_strInfoText = RequestUpdateInfo(m_bBackground);
  return m_strInfoText.empty() ? 0 : 1;
}

void UpdateApp::RelaunchClient(const std::string& path, const std::string& parameters) {
  platform::OpenWithShell(path, parameters, "open");
}

void UpdateApp::Wait(unsigned milliseconds) {
  if (m_fnWait) {
    m_fnWait(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void UpdateApp::StartOutcomeReport() {
  ClearOutcome();
  const std::string name = platform::LoadResourceString(IDS_OUTCOME_FILE);
  const std::string folder = ProgramFolder();
  m_strOutcomePath = name.empty() || folder.empty() ? std::string() : folder + "\\" + name;
  NoteOutcome("address", platform::LoadResourceString(kUpdateAddressString));
}

void UpdateApp::WriteOutcome(const std::string& result) {
  if (!m_strOutcomePath.empty()) WriteOutcomeFile(m_strOutcomePath, result);
}

void UpdateApp::EndProcess(int exitCode) {
  WriteOutcome("ended early, exit code " + std::to_string(exitCode));
  EndNow(exitCode);
}

void UpdateApp::EndNow(int exitCode) {
  ReleaseUpdaterLocks();
  if (m_fnEndProcess) {
    m_fnEndProcess(exitCode);
    return;
  }
  // At once, as the early ends must be: no static destructors while the
  // request's transfer thread may still be running.
  std::_Exit(exitCode);
}

void UpdateApp::TellUser(const std::string& text) {
  platform::ShowMessageBox(0, text, kProgramTitle, platform::MessageBoxKind::Plain);
}
