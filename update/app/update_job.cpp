// The pass, as one sequence on the job's thread.
#include "update/app/update_job.h"

#include "platform/text.h"
#include "update/app/pass_download.h"
#include "update/app/pass_unpack.h"
#include "update/common/file_helpers.h"
#include "update/common/pass_outcome.h"
#include "update/common/program_folders.h"
#include "update/common/trace.h"
#include "update/install/install_runner.h"
#include "update/install/install_transaction.h"
#include "update/retrieval/http_downloader.h"

namespace {

struct StepView {
  int position;
  const char* text;
};

StepView ViewOf(UpdateStep step) {
  switch (step) {
    case UpdateStep::kDownload: return {0, "업데이트 파일을 다운로드 합니다."};
    case UpdateStep::kUnpack: return {0, "업데이트 파일의 압축을 해제합니다."};
    case UpdateStep::kInstall: return {0, "파일을 해당 폴더에 설치합니다."};
    case UpdateStep::kFinish: break;
  }
  return {100, "업데이트가 완료되었습니다."};
}

const char kNotFinishedText[] = "업데이트를 마치지 못했습니다.";
// The reason's line fits the message control beside the first line.
constexpr std::size_t kReasonBytes = 32;

// The first row the install could not do, as the runner noted it.
std::string FirstFailedRow() {
  const std::string key = "row failed: ";
  for (const std::string& line : OutcomeLines()) {
    if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
  }
  return std::string();
}

// At most kReasonBytes of the text, cut between characters.
std::string FitReason(const std::string& text) {
  if (text.size() <= kReasonBytes) return text;
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = end + (platform::IsLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1);
    if (next > kReasonBytes) break;
    end = next;
  }
  return text.substr(0, end) + "...";
}

}  // namespace

UpdateJob::UpdateJob(std::shared_ptr<PassObserver> observer, UpdateMode mode, const UpdateInfo* info)
    : m_pObserver(observer), m_control(std::move(observer)), m_mode(mode), m_info(info ? *info : UpdateInfo()) {}

UpdateJob::~UpdateJob() {
  // Only a job that was never joined gets here with its thread: it holds this
  // record itself, so the thread is its own last user.
  if (m_thread.joinable()) m_thread.detach();
}

void UpdateJob::Start() {
  if (m_bBegun) return;  // one pass per job, whatever calls again
  m_bBegun = true;
  Show(UpdateStep::kDownload);
  if (m_mode == UpdateMode::kNothing) return;
  // The thread holds the record; the pass joins it before the process ends.
  m_bStarted = true;
  std::thread([job = shared_from_this()] { job->Run(); }).swap(m_thread);
}

void UpdateJob::Run() {
  const ArchivePlan plan = ArchivesOf(m_mode, m_info);
  if (!plan.refusal.empty()) m_control.MarkFailed(plan.refusal);
  // Every archive is on disk before the first is unpacked.
  std::vector<std::string> paths;
  for (const ArchiveRef& archive : plan.archives) paths.push_back(DownloadArchive(m_control, archive));
  bool whole = !paths.empty();
  for (const std::string& path : paths) whole = whole && !path.empty();
  if (whole) DropStaleParts();
  // Each archive is installed once it is unpacked; a later install run does
  // only what an earlier one left.
  for (const std::string& path : paths) {
    if (m_control.Cancelled()) break;
    Show(UpdateStep::kUnpack);
    if (!UnpackArchive(m_control, path, m_brought)) continue;
    Show(UpdateStep::kInstall);
    Install();
  }
  Finish();
  m_finished.Set();
}

void UpdateJob::Show(UpdateStep step) {
  m_control.RestartPace();
  const StepView view = ViewOf(step);
  m_pObserver->Progress(view.position);
  m_pObserver->Status(view.text);
}

void UpdateJob::Install() {
  if (m_control.Cancelled()) return;
  if (!m_pTransaction) m_pTransaction.reset(new InstallTransaction(InstallBackupFolder()));
  m_bLastRunComplete = OnUpgradeNow(&m_info, *m_pTransaction, m_brought);
  if (!m_bLastRunComplete) m_control.MarkFailed("설치: " + FirstFailedRow());
}

void UpdateJob::Finish() {
  // A Cancel that comes later finds the pass committed or played back, and
  // leaves it so.
  const bool cancelled = m_control.Decide();
  m_bInstalled = FinishInstall(cancelled);
  // The update folder goes whole, sub-folders of unpacked files with it.
  RemoveUpdateFolder();
  if (cancelled) return;  // the dialog is gone
  PassEnd end;
  end.installed = m_bInstalled.load();
  if (end.installed) {
    end.text = ViewOf(UpdateStep::kFinish).text;
  } else {
    // A failure stays on the screen, with its reason, until the user closes it.
    const std::string reason = m_control.FailureReason();
    end.text = std::string(kNotFinishedText) + (reason.empty() ? "" : "\n" + FitReason(reason));
  }
  m_pObserver->Outcome(end);
}

bool UpdateJob::FinishInstall(bool cancelled) {
  if (!m_pTransaction) return false;  // nothing was installed: a download or an archive failed
  const bool complete = m_bLastRunComplete && !m_control.Failed() && !cancelled;
  const bool installed = FinishUpgrade(&m_info, m_mode, *m_pTransaction, complete, m_brought);
  Trace("FinishInstall: last run %s, failed %d, cancelled %d: %s\n", m_bLastRunComplete ? "complete" : "not complete",
        m_control.Failed() ? 1 : 0, cancelled ? 1 : 0, installed ? "installed" : "played back");
  // A journal that could not be written whole is played back from the disk,
  // as the next start would.
  if (m_pTransaction->Halted()) InstallTransaction::RecoverInterrupted(InstallBackupFolder());
  return installed;
}

void UpdateJob::Join() {
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

bool UpdateJob::Cancel() { return m_control.Cancel(); }

bool UpdateJob::HoldInBlockedDownload(unsigned milliseconds) {
  if (WaitUntilDone(milliseconds)) return false;
  return m_control.HoldInDownload();
}
