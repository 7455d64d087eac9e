// The step driver of the update.
#include "platform/window.h"
#include "update/app/update_job.h"
#include "update/app/update_timers.h"
#include "update/common/file_helpers.h"
#include "update/common/program_folders.h"
#include "update/common/update_steps.h"
#include "update/install/install_runner.h"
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

}  // namespace

UpdateJob::UpdateJob(platform::WindowHandle dialog, platform::WindowHandle progress, int mode, const UpdateInfo* info)
    : m_hDialog(dialog), m_nMode(mode), m_info(info ? *info : UpdateInfo()) {
  m_progress.Attach(progress);
}

void UpdateJob::RunStep(int step) {
  if (step < kStepDownload || step > kStepFinish) return;
  m_progress.SetPos(kSteps[step].position);
  if (step < kStepFinish) {
    platform::SetControlText(m_hDialog, IDC_MESSAGE, kSteps[step].text);
    if (step == kStepDownload) StartDownloadJob();
    if (step == kStepInstall) OnUpgradeNow(&m_info, m_nMode);
    return;
  }
  // Every file directly in the update folder goes; a sub-folder only when empty.
  const std::string folder = UpdateFolderPath();
  if (!folder.empty()) DeleteFolderTree(folder, true);
  platform::SetControlText(m_hDialog, IDC_MESSAGE, kSteps[step].text);
  platform::StartTimer(m_hDialog, kCloseTimer, kCloseDelayMs);
}
