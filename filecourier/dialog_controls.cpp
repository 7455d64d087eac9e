// The dialog's fields, buttons, progress bar, timer and boxes, through the
// window layer. The engine never calls them: its reports reach them through
// the dialog's own thread (dialog_observer.cpp).
#include "filecourier/transfer_dialog.h"
#include "platform/message_box.h"

void TransferDialog::EndProgram(int code) {
  DestroyWindow();
  platform::PostQuit(code);
}

void TransferDialog::PrepareWindow() {
  platform::CenterOnWorkArea(Handle());
  platform::SetWindowIcon(Handle(), platform::LoadProgramIcon(kIdIcon, platform::IconSize::Large), true);
  platform::SetWindowIcon(Handle(), platform::LoadProgramIcon(kIdIcon, platform::IconSize::Small), false);
}

void TransferDialog::SetFieldText(int id, const std::string& text) {
  platform::SetControlText(Handle(), id, text);
}

std::string TransferDialog::FieldText(int id) const { return platform::GetControlText(Handle(), id); }

void TransferDialog::ShowControl(int id, bool show) { platform::ShowControl(Handle(), id, show); }

bool TransferDialog::IsControlVisible(int id) const { return platform::IsControlVisible(Handle(), id); }

void TransferDialog::SetCaption(const std::string& text) { platform::SetWindowTitle(Handle(), text); }

void TransferDialog::SetProgressRange() {
  platform::ProgressBar bar;
  bar.Attach(platform::ControlHandle(Handle(), kIdProgress));
  bar.SetRange(0, 100);
}

void TransferDialog::SetProgress(int percent) {
  platform::ProgressBar bar;
  bar.Attach(platform::ControlHandle(Handle(), kIdProgress));
  bar.SetPos(percent);
}

void TransferDialog::StartWatchdogTimer() {
  platform::StopTimer(Handle(), kWatchdogTimerId);
  platform::StartTimer(Handle(), kWatchdogTimerId, 1000);
}

void TransferDialog::StopWatchdogTimer() { platform::StopTimer(Handle(), kWatchdogTimerId); }

// Without the dialog the user has closed it and the program is ending; a
// late report then has nobody to tell.
void TransferDialog::ShowErrorBox(const std::string& text) {
  if (Handle()) platform::ShowMessageBox(Handle(), text, "Kelvora File Send", platform::MessageBoxKind::Error);
}

void TransferDialog::ShowCompletionBox(const std::string& text) {
  if (Handle()) platform::ShowMessageBox(Handle(), text, "켈보라 1:1 파일 전송", platform::MessageBoxKind::Plain);
}
