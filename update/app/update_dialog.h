#pragma once
// The updater's only window: a small captionless skinned dialog that offers the
// update and, once the user presses its update button, drives the steps of the
// update (download, unpack, install, finish) and closes itself.
#include <memory>
#include <string>

#include "platform/dialog.h"
#include "platform/window.h"
#include "update/app/update_job.h"
#include "update/common/update_modes.h"

class UpdateInfo;

class UpdateDialog : public platform::Dialog {
 public:
  UpdateDialog();

  // Runs the dialog (template 102) modally: IDOK after a finished update,
  // IDCANCEL when the user cancelled.
  int DoModal();

  // The step driver; the steps after the download run on the job's thread.
  void RunStep(int step);

  // The steps' record, shared with a running job; null before the dialog opens.
  std::shared_ptr<UpdateJob> Job() const { return m_pJob; }

  UpdateInfo* m_pInfo = nullptr;  // set by start-up; not owned
  std::string m_strMessage;       // text of control 1007 when the dialog opens
  int m_nMode = kModeNothing;     // the update mode (update_modes.h)
  platform::ProgressBar m_progress;
  platform::SolidBrush m_brush;
  platform::IconHandle m_hIcon = 0;

 protected:
  virtual void DoDataExchange();
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id, int notification) override;
  void OnTimer(unsigned id) override;
  bool OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result) override;

  void OnUpdateButton();
  void OnLButtonDown(int x, int y);
  bool OnCtlColor(unsigned message, platform::DeviceContext dc, std::intptr_t& result);
  bool OnSysCommand(unsigned command);
  bool OnPaint();
  void LayOutSkin();

 private:
  std::shared_ptr<UpdateJob> m_pJob;
  int m_nDpi = 96;  // the display's, which the skin is scaled to
};
