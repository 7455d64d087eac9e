// The step driver of the update.
#include "platform/text.h"
#include "platform/window.h"
#include "update/app/update_job.h"
#include "update/common/trace.h"
#include "update/app/update_timers.h"
#include "update/common/file_helpers.h"
#include "update/common/pass_outcome.h"
#include "update/common/program_folders.h"
#include "update/common/update_steps.h"
#include "update/install/install_runner.h"
#include "update/install/install_transaction.h"
#include "update/res/resource.h"

namespace {

struct Step {
  int position;
  const char* text;
};

// By step number (update_steps.h).
const Step kSteps[] = {
    {0, "업데이트 파일을 다운로드 합니다."},
    {0, "업데이트 파일의 압축을 해제합니다."},
    {0, "파일을 해당 폴더에 설치합니다."},
    {100, "업데이트가 완료되었습니다."},
};
const char kNotFinishedText[] = "업데이트를 마치지 못했습니다.";
const char kCloseText[] = "닫기";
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

UpdateJob::UpdateJob(platform::WindowHandle dialog, platform::WindowHandle progress, int mode, const UpdateInfo* info)
    : m_hDialog(dialog), m_nMode(mode), m_info(info ? *info : UpdateInfo()) {
  m_progress.Attach(progress);
}

UpdateJob::~UpdateJob() {
  // Only a job that was never joined gets here with its thread: it holds this
  // record itself, so the thread is its own last user.
  if (m_thread.joinable()) m_thread.detach();
}

void UpdateJob::Join() {
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

bool UpdateJob::FinishInstall(bool cancelled) {
  if (!m_pTransaction) return false;  // nothing was installed: a download or an archive failed
  const bool complete = m_bLastRunComplete && !m_bFailed.load() && !cancelled;
  const bool installed = FinishUpgrade(&m_info, m_nMode, *m_pTransaction, complete, m_brought);
  Trace("FinishInstall: last run %s, failed %d, cancelled %d: %s\n", m_bLastRunComplete ? "complete" : "not complete",
        m_bFailed.load() ? 1 : 0, cancelled ? 1 : 0, installed ? "installed" : "played back");
  // A journal that could not be written whole is played back from the disk,
  // as the next start would.
  if (m_pTransaction->Halted()) InstallTransaction::RecoverInterrupted(InstallBackupFolder());
  return installed;
}

void UpdateJob::RunStep(int step) {
  if (step < kStepDownload || step > kStepFinish) return;
  if (step < kStepFinish) {
    // Posted, as the unpacking's are, so that the bar takes them in order (a
    // sent message would overtake those still queued).
    m_progress.PostPos(kSteps[step].position);
    platform::SetControlText(m_hDialog, IDC_MESSAGE, kSteps[step].text);
    if (step == kStepDownload) StartDownloadJob();
    if (step == kStepInstall && !Cancelled()) {
      if (!m_pTransaction) m_pTransaction.reset(new InstallTransaction(InstallBackupFolder()));
      m_bLastRunComplete = OnUpgradeNow(&m_info, *m_pTransaction, m_brought);
      if (!m_bLastRunComplete) MarkFailed("설치: " + FirstFailedRow());
    }
    return;
  }
  // A Cancel that comes later finds the pass committed or played back, and
  // leaves it so.
  const bool cancelled = DecideOutcome();
  m_bInstalled = FinishInstall(cancelled);
  // The update folder goes whole, sub-folders of unpacked files with it.
  RemoveUpdateFolder();
  if (cancelled) return;  // the dialog is gone
  // Sent: the end's position is there before its text is.
  m_progress.SetPos(m_bInstalled ? kSteps[step].position : 0);
  if (m_bInstalled) {
    platform::SetControlText(m_hDialog, IDC_MESSAGE, kSteps[step].text);
    platform::StartTimer(m_hDialog, kCloseTimer, kCloseDelayMs);
    return;
  }
  // A failure stays on the screen, with its reason, until the user closes it.
  const std::string reason = FailureReason();
  platform::SetControlText(m_hDialog, IDC_MESSAGE,
                           std::string(kNotFinishedText) + (reason.empty() ? "" : "\n" + FitReason(reason)));
  platform::SetControlText(m_hDialog, platform::kIdCancel, kCloseText);
  platform::FocusControl(m_hDialog, platform::kIdCancel);
}

void UpdateJob::MarkFailed(const std::string& reason) {
  Trace("UpdateJob: the pass cannot be complete: %s\n", reason.c_str());
  m_bFailed = true;
  std::lock_guard<std::mutex> hold(m_reasonLock);
  if (m_strFailure.empty()) m_strFailure = reason;
}

std::string UpdateJob::FailureReason() const {
  std::lock_guard<std::mutex> hold(m_reasonLock);
  return m_strFailure;
}
