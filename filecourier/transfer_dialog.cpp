#include "filecourier/transfer_dialog.h"

#include <thread>

#include "filecourier/dcc_engine.h"
#include "platform/process.h"

void TransferDialog::OnCloseButton() {
  // The worker is not waited for: the process ends wherever it is.
  EndProgram(kIdCloseButton);
}

void TransferDialog::OnOpenFolder() {
  if (!m_transfer.Received()) return;
  // A failing shell reports nothing.
  platform::OpenWithShell(m_transfer.m_szSaveFolder, std::string(), "open");
}

std::intptr_t TransferDialog::OnCopyData() { return 0; }

std::intptr_t TransferDialog::OnClose() { return 0; }

void TransferDialog::OnDestroy() { m_netSession.Stop(); }

bool TransferDialog::OnInitDialog() {
  m_events.SetOwner(std::this_thread::get_id());
  return SetUpFromCommandLine() != 0;
}

void TransferDialog::OnCommand(int id, int notification) {
  switch (id) {
    case kIdReceiveButton:
      // Enter still reaches the hidden default button: only the first start and
      // the open of a received file are taken, never a second start.
      if (notification == platform::kButtonClicked &&
          (m_transfer.m_nState == StateIdle ||
           (m_transfer.Received() && m_transfer.m_nMode == ModeReceive))) {
        OnReceiveButton();
      }
      break;
    case kIdOpenFolderButton:
      if (notification == platform::kButtonClicked) OnOpenFolder();
      break;
    case kIdCloseButton:  // also Escape
      OnCloseButton();
      break;
    default:
      break;
  }
}

void TransferDialog::OnTimer(unsigned id) {
  if (id == kWatchdogTimerId && WatchdogTick(m_transfer)) StopWatchdogTimer();
  if (id == kProgressTimerId) {
    platform::StopTimer(Handle(), kProgressTimerId);
    m_bProgressTimer = false;
    DrawProgress();
  }
}

bool TransferDialog::OnMessage(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t& result) {
  switch (message) {
    case platform::kMsgCopyData:
      result = OnCopyData();
      return true;
    case platform::kMsgClose:
      result = OnClose();
      return true;
    case platform::kMsgDestroy:
      OnDestroy();
      return false;  // the window layer finishes the destruction
    case kMsgTransferEvents:
      m_events.Drain();
      result = 0;
      return true;
    default:
      return false;
  }
}
