// The status line: each state's text, in the transfer's mode.
#include "filecourier/transfer_dialog.h"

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
