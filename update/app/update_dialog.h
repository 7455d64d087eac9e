#pragma once
// The updater's only window: a small captionless skinned dialog that offers the
// update and, once the user presses its update button, drives the steps of the
// update (download, unpack, install, finish) as its job reports them, and
// closes itself.
#include <memory>
#include <string>

#include "platform/dialog.h"
#include "platform/window.h"
#include "update/app/dialog_observer.h"
#include "update/app/update_job.h"
#include "update/common/manual_reset_event.h"
#include "update/common/update_modes.h"

class UpdateInfo;

class UpdateDialog : public platform::Dialog {
 public:
  UpdateDialog();

  // Runs the dialog (template 102) modally: IDOK after a finished update,
  // IDCANCEL when the user cancelled.
  int DoModal();

  // The steps' record, shared with a running job; null before the dialog opens.
  std::shared_ptr<UpdateJob> Job() const { return m_pJob; }
  // Set once the end of a pass that was not cancelled is on the screen.
  ManualResetEvent& OutcomeShown() { return m_outcomeShown; }

  UpdateInfo* m_pInfo = nullptr;  // set by start-up; not owned
  std::string m_strMessage;       // text of control 1007 when the dialog opens
  UpdateMode m_mode = UpdateMode::kNothing;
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
  // Shows what the job reported since the last call.
  void ShowReports();
  void ShowOutcome(const PassEnd& end);

 private:
  std::shared_ptr<DialogObserver> m_pObserver;
  std::shared_ptr<UpdateJob> m_pJob;
  ManualResetEvent m_outcomeShown;
  int m_nDpi = 96;  // the display's, which the skin is scaled to
};
