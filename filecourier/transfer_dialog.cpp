#include "filecourier/transfer_dialog.h"

#include <thread>

#include "filecourier/dcc_engine.h"
#include "platform/process.h"

namespace {

// The status line of each state; StateAlreadyReceived only belongs to a receive.
const char* StatusText(int state, int mode) {
  switch (state) {
    case StateIdle:
      return "";
    case StateTransferring:
      return mode == ModeSend ? "파일을 보내고 있습니다." : "파일을 받고 있습니다.";
    case StateWaiting:
      return "파일 전송 응답을 기다립니다.";
    case StateDone:
      return "파일 전송을 모두 마쳤습니다.";
    case StateAlreadyReceived:
      return mode == ModeReceive ? "이미 받은 파일입니다." : nullptr;
    case StateDisconnected:
      return "상대방과의 접속이 끊겼습니다.";
    case StateFailed:
      return "파일 전송에 실패하였습니다.";
    case StateDoneKeptFound:
      return mode == ModeReceive ? "파일을 받았습니다. 임시 폴더의 받던 파일은 남겨 두었습니다." : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

void TransferDialog::SetState(int state) {
  if (m_transfer.m_nState.exchange(state) == state) return;
  ShowStatus(state);
}

void TransferDialog::ShowStatus(int state) {
  if (const char* text = StatusText(state, m_transfer.m_nMode)) SetFieldText(kIdStatusField, text);
}

void TransferDialog::OnCloseButton() {
  // The worker is not waited for: the process ends wherever it is.
  EndProgram(kIdCloseButton);
}

void TransferDialog::EndProgram(int code) {
  DestroyWindow();
  platform::PostQuit(code);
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
