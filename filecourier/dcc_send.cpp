// The send side: one block on accepting the connection, then one block per
// acknowledgement until the receiver has acknowledged the whole file.
#include <cstring>

#include "filecourier/dcc_engine.h"
#include "platform/net.h"

namespace {

// The last acknowledgement of this process's one send.
std::uint64_t s_nLastAck = 0;

const char kReadFailure[] =
    "자료를 하드 디스크에서 읽는 도중에 문제가 발생하였습니다.\r\n하드 디스크 검사를 하신 후 다시 전송하시기 바랍니다.";

// The next block into the send buffer; false after a failure report.
bool ReadBlock(TransferDialog& dialog) {
  DccTransfer& t = dialog.m_transfer;
  const std::int64_t got = t.m_hFile.Read(t.m_abSendBuffer, t.m_dwBlockSize);
  if (got < 0) {
    ReportDiskFailure(dialog, kReadFailure);
    return false;
  }
  t.m_dwBytesRead = static_cast<std::uint32_t>(got);
  return true;
}

}  // namespace

void TransferDialog::AcceptWorker() {
  DccTransfer& t = m_transfer;
  const platform::SocketHandle connection = platform::AcceptConnection(t.m_hSocket.load());
  // The watchdog woke the worker: it has reported already.
  if (connection == platform::kNoSocket) return;
  platform::CloseSocket(t.m_hSocket.exchange(connection));
  s_nLastAck = 0;

  if (!ReadBlock(*this)) return;
  t.m_nTransferred = t.m_dwBytesRead;
  if (SendAll(t.m_abSendBuffer, t.m_dwBytesRead) != t.m_dwBytesRead) return;
  t.m_hFile.Seek(t.m_nTransferred);
  while (!t.m_bStop) SendStep();
}

void TransferDialog::SendStep() {
  DccTransfer& t = m_transfer;
  unsigned char ack[4] = {};
  if (ReceiveExact(ack, sizeof ack) != sizeof ack) return;
  NoteCompletedRead(*this);
  const std::uint64_t acknowledged = AcknowledgedCount(DecodeAck(ack), s_nLastAck);
  StartRatePeriod(RateSend);

  // A receiver that claims more than the file, or takes back what it had
  // acknowledged (which decodes as a count far ahead), is not receiving this file.
  if (acknowledged > t.m_nFileSize || acknowledged < s_nLastAck) {
    ReportDisconnection(*this);
    return;
  }
  s_nLastAck = acknowledged;
  if (acknowledged == t.m_nFileSize) {
    CompleteSend(*this);
    return;
  }
  // A copy of this program resuming a partial file answers the first block
  // with the length it already has: continue from there.
  if ((t.m_nTransferred >> 32) == 0 && t.m_nTransferred < acknowledged && s_bFirstAck) {
    t.m_hFile.Seek(acknowledged);
    t.m_nTransferred = acknowledged;
    s_bFirstAck = 0;
  }
  if (!ReadBlock(*this)) return;
  t.m_nTransferred += t.m_dwBytesRead;
  // At the end of the file a receiver that acknowledges more often than once
  // per block gets nothing more; its last acknowledgement completes the send.
  if (t.m_dwBytesRead > 0 && SendAll(t.m_abSendBuffer, t.m_dwBytesRead) != t.m_dwBytesRead) return;
  ShowProgress(*this);
  UpdateRate(RateSend, t.m_dwBytesRead);
  SetState(StateTransferring);
}

void CompleteSend(TransferDialog& dialog) {
  DccTransfer& t = dialog.m_transfer;
  t.m_hFile.Close();
  dialog.SetProgress(100);
  platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
  dialog.SetState(StateDone);
  dialog.SetFieldText(kIdCloseButton, "닫기");
  dialog.StopWatchdogTimer();
  dialog.ShowCompletionBox("파일 전송이 완료되었습니다.");
  t.m_bStop = 1;
}
