// Set-up of the dialog from the command line, and the receive button.
#include <algorithm>
#include <cstring>

#include "filecourier/command_line.h"
#include "filecourier/dcc_engine.h"
#include "filecourier/offer_lines.h"
#include "filecourier/size_format.h"
#include "filecourier/transfer_dialog.h"
#include "platform/file_dialog.h"
#include "platform/net.h"
#include "platform/process.h"

namespace {

// Texts were measured against their buffers when the line was read; a longer
// one is cut, never overrun.
void CopyText(char* target, std::size_t size, const char* text) {
  // Keeps one byte for the terminator, so a 300-byte text put into a 260-byte array is copied as
  // 259 bytes plus the zero. The size must be at least 1: with 0 the unsigned subtraction would
  // wrap to a huge limit.
  const std::size_t length = std::min(std::strlen(text), size - 1);
  std::memcpy(target, text, length);
  target[length] = '\0';
}

// Takes the size from the array's type, so a call cannot pass a wrong one; a bare pointer does not
// match this overload.
template <std::size_t N>
void CopyText(char (&target)[N], const char* text) {
  CopyText(target, N, text);
}

void SetUpReceive(TransferDialog& dialog, const ReceiveCommand& r) {
  DccTransfer& t = dialog.m_transfer;
  dialog.m_bAutoStart = r.autoStart ? 1 : 0;
  CopyText(t.m_szRecvNick, r.nick);
  t.m_hHostWnd = r.hostWindow;
  t.m_nFileSize = r.size;
  CopyText(t.m_szFinalPath, r.finalPath);
  CopyText(t.m_szFilePath, r.tempPath);
  CopyText(t.m_szOfferedTempPath, r.tempPath);
  CopyText(t.m_szSaveFolder, r.saveFolder);
  CopyText(t.m_szFileName, r.fileName);
  t.m_dwAddress = r.address;
  t.m_dwPort = r.port;

  dialog.SetCaption("파일 받기");
  dialog.SetFieldText(kIdPeerLabel, "보낸 사람 : ");
  dialog.SetFieldText(kIdAmountLabel, "받은 양 : ");
  dialog.SetFieldText(kIdPeerField, t.m_szRecvNick);
  dialog.SetFieldText(kIdFileField, t.m_szFileName);
  dialog.SetFieldText(kIdSizeField, FormatSize(t.m_nFileSize));
  dialog.SetFieldText(kIdSaveFolderField, t.m_szSaveFolder);
  dialog.SetFieldText(kIdReceiveButton, "받기");
  dialog.SetFieldText(kIdCloseButton, "취소");
  if (dialog.m_bAutoStart) {
    dialog.SetState(StateWaiting);
    StartTransfer(t);
    dialog.ShowControl(kIdReceiveButton, false);
  }
}

// False when the user cancels the file choice.
bool SetUpSend(TransferDialog& dialog, const SendCommand& s) {
  DccTransfer& t = dialog.m_transfer;
  CopyText(t.m_szSendNick, s.nick);
  t.m_hHostWnd = s.hostWindow;

  dialog.SetFieldText(kIdPeerLabel, "받는 사람 : ");
  dialog.SetFieldText(kIdAmountLabel, "보낸 양 : ");
  dialog.SetFieldText(kIdPeerField, t.m_szSendNick);
  dialog.ShowControl(kIdSaveFolderLabel, false);
  dialog.ShowControl(kIdSaveFolderField, false);

  std::string path, name;
  if (!platform::ChooseFileToOpen(dialog.Handle(), "켈보라 1:1 파일 전송", path, name)) {
    t.m_szFilePath[0] = '\0';
    return false;
  }
  CopyText(t.m_szFilePath, path.c_str());
  dialog.SetFieldText(kIdFileField, t.m_szFilePath);
  const std::string offered = SpacesToUnderscores(name);
  dialog.SetCaption(offered);
  CopyText(t.m_szFileName, offered.c_str());
  StartTransfer(t);
  dialog.SetState(StateWaiting);
  return true;
}

}  // namespace

int TransferDialog::SetUpFromCommandLine() {
  m_transfer.Reset();
  m_bAutoStart = 0;
  if (!m_netSession.Start()) return 0;
  PrepareWindow();

  Command command;
  ParseCommandLine(m_szCmdLine, command);
  for (int id : {kIdAmountField, kIdTimeLeftField, kIdSpeedField, kIdStatusField}) SetFieldText(id, "");
  SetProgressRange();

  bool keep = false;
  if (command.kind == CommandKind::Receive) {
    m_transfer.m_nMode = ModeReceive;
    if (command.usable) {
      SetUpReceive(*this, command.receive);
      keep = true;
    }
  } else if (command.kind == CommandKind::Send) {
    ShowControl(kIdReceiveButton, false);
    SetFieldText(kIdCloseButton, "취소");
    m_transfer.m_nMode = ModeSend;
    keep = command.usable && SetUpSend(*this, command.send);
  }
  if (!keep) {
    // The user learns why nothing happens; a cancelled file choice needs no word.
    if (command.refusal) {
      std::string text = command.refusal;
      if (*command.refusedItem) text += std::string("\r\n(") + command.refusedItem + ")";
      ShowErrorBox(text);
    }
    EndProgram(0);
  }
  return 1;
}

void TransferDialog::OnReceiveButton() {
  if (m_transfer.Received()) {
    platform::OpenWithShell(m_transfer.m_szFinalPath, "");
    return;
  }
  // A second press (Enter on the hidden default button) once a receive has
  // begun changes nothing.
  const bool begun = m_transfer.m_hSocket.load() != platform::kNoSocket || m_transfer.m_bStop;
  if (m_transfer.m_nMode == ModeReceive && begun) return;
  SetState(StateWaiting);
  // Without a receive set up (the sockets did not start) nothing can begin.
  if (m_transfer.m_nMode != ModeReceive) return;
  StartTransfer(m_transfer);
  ShowControl(kIdReceiveButton, false);
}
