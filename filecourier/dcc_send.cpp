// The send side: one block on accepting the connection and a wait for its
// acknowledgement (which may name a resume position), then a window of blocks
// kept in flight while the acknowledgements are read as they come, until the
// receiver has acknowledged the whole file.
#include <algorithm>
#include <atomic>

#include "filecourier/dcc_engine.h"
#include "platform/net.h"
#include "platform/net_wait.h"

namespace {

// Where this process's one send stands; m_nTransferred is the acknowledged
// count, which the progress and rate display show.
struct SendPosition {
  std::uint64_t sent = 0;  // bytes handed to the socket, and the file position
  bool firstAckSeen = false;
  unsigned char pending[4] = {};  // an acknowledgement split between two reads
  std::uint32_t pendingLength = 0;
};
SendPosition s_send;
// Set by tests while a worker of an earlier transfer may still be reading it.
std::atomic<std::uint32_t> s_dwSendWindow{kSendWindow};

// How long one wait lasts before the worker looks again whether the watchdog
// has closed the socket under it.
constexpr int kWaitSliceMs = 250;
// Acknowledgements taken in by one receive: a receiver that acknowledges
// every packet sends many.
constexpr int kAcksPerRead = 1024;

const char kReadFailure[] =
    "자료를 하드 디스크에서 읽는 도중에 문제가 발생하였습니다.\r\n하드 디스크 검사를 하신 후 다시 전송하시기 바랍니다.";

// The first block alone until its acknowledgement (which may name a resume
// position), then pieces as large as the window allows.
std::uint32_t NextBlockLength(const DccTransfer& t) {
  const std::uint32_t piece =
      s_send.firstAckSeen ? std::min<std::uint32_t>(kSendPiece, s_dwSendWindow) : t.m_dwBlockSize;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(piece, t.m_nFileSize - s_send.sent));
}

bool WindowOpen(const DccTransfer& t) {
  return s_send.firstAckSeen && s_send.sent < t.m_nFileSize &&
         s_send.sent - t.m_nTransferred + NextBlockLength(t) <= s_dwSendWindow;
}

// Reads the next block, never past the size offered, and sends it; false
// after a failure report. A file that ends early has changed under the send.
bool SendNextBlock(TransferDialog& dialog) {
  DccTransfer& t = dialog.m_transfer;
  const std::uint32_t length = NextBlockLength(t);
  const std::int64_t got = t.m_hFile.Read(t.m_abSendBuffer, length);
  if (got <= 0) {
    ReportDiskFailure(dialog, kReadFailure);
    return false;
  }
  t.m_dwBytesRead = static_cast<std::uint32_t>(got);
  if (dialog.SendAll(t.m_abSendBuffer, t.m_dwBytesRead) != t.m_dwBytesRead) return false;
  s_send.sent += t.m_dwBytesRead;
  return true;
}

// One acknowledgement; false once the send has ended.
bool TakeAcknowledgement(TransferDialog& dialog, std::uint32_t ack) {
  DccTransfer& t = dialog.m_transfer;
  NoteCompletedRead(dialog);
  dialog.StartRatePeriod(RateSend);
  if (!s_send.firstAckSeen) {
    s_send.firstAckSeen = true;
    // The receiver holds the whole file already.
    if (ack == t.m_nFileSize) {
      t.m_nTransferred = ack;
      CompleteSend(dialog);
      return false;
    }
    // A copy of this program resuming a partial file answers the first block
    // with the length it already has: continue from there.
    if ((s_send.sent >> 32) == 0 && s_send.sent < ack && ack < t.m_nFileSize && s_bFirstAck) {
      t.m_hFile.Seek(ack);
      s_send.sent = ack;
      t.m_nTransferred = ack;
      s_bFirstAck = 0;
    }
  }
  // More than was sent, or less than before (which decodes as a count far
  // ahead): not a receiver of this stream.
  const std::uint64_t count = AcknowledgedCount(ack, t.m_nTransferred);
  if (count > s_send.sent) {
    ReportDisconnection(dialog);
    return false;
  }
  const std::uint64_t advance = count - t.m_nTransferred;
  t.m_nTransferred = count;
  if (count == t.m_nFileSize) {
    CompleteSend(dialog);
    return false;
  }
  ShowProgress(dialog);
  dialog.UpdateRate(RateSend, static_cast<std::uint32_t>(advance));
  dialog.SetState(StateTransferring);
  return true;
}

// Whatever acknowledgements have arrived; false once the send has ended. The
// socket is readable, so the receive does not block.
bool TakeArrivedAcknowledgements(TransferDialog& dialog) {
  unsigned char bytes[4 * kAcksPerRead];
  const int got = platform::ReceiveSome(dialog.m_transfer.m_hSocket.load(), bytes, sizeof bytes);
  // An end of the stream before the last acknowledgement is a disconnection too.
  if (got <= 0) {
    ReportDisconnection(dialog);
    return false;
  }
  for (int i = 0; i < got; ++i) {
    s_send.pending[s_send.pendingLength++] = bytes[i];
    if (s_send.pendingLength < sizeof s_send.pending) continue;
    s_send.pendingLength = 0;
    if (!TakeAcknowledgement(dialog, DecodeAck(s_send.pending))) return false;
  }
  return true;
}

}  // namespace

void SetSendWindow(std::uint32_t bytes) { s_dwSendWindow = std::max(bytes, kBlockSize); }

void TransferDialog::AcceptWorker() {
  DccTransfer& t = m_transfer;
  // However the send ends, the worker's end lets go of its file.
  struct CloseAtEnd { platform::File& file; ~CloseAtEnd() { file.Close(); } } closeAtEnd{t.m_hFile};
  const platform::SocketHandle connection = platform::AcceptConnection(t.m_hSocket.load());
  // The watchdog woke the worker: it has reported already.
  if (connection == platform::kNoSocket) return;
  platform::CloseSocket(t.m_hSocket.exchange(connection));
  // The last piece's tail leaves without waiting for the peer's answer.
  platform::SendWithoutDelay(connection);
  s_send = SendPosition();
  t.m_nTransferred = 0;
  if (!SendNextBlock(*this)) return;
  while (!t.m_bStop) SendStep();
}

// One wait on the connection: the acknowledgements that came, then the next
// block while the window has room for it.
void TransferDialog::SendStep() {
  DccTransfer& t = m_transfer;
  const bool wantWrite = WindowOpen(t);
  platform::SocketReadiness ready;
  for (;;) {
    const platform::SocketHandle socket = t.m_hSocket.load();
    // The watchdog closed it while the worker waited: as a blocked read would.
    if (socket == platform::kNoSocket) {
      ReportDisconnection(*this);
      return;
    }
    ready = platform::WaitForSocket(socket, wantWrite, kWaitSliceMs);
    if (ready.failed) {
      ReportDisconnection(*this);
      return;
    }
    if (ready.readable || ready.writable) break;
    if (t.m_bStop) return;
  }
  if (ready.readable && !TakeArrivedAcknowledgements(*this)) return;
  if (ready.writable && WindowOpen(t)) SendNextBlock(*this);
}

void CompleteSend(TransferDialog& dialog) {
  DccTransfer& t = dialog.m_transfer;
  t.m_hFile.Close();
  dialog.SetProgress(100);
  platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
  dialog.SetState(StateDone);
  dialog.ShowFinalFigures();
  dialog.SetFieldText(kIdCloseButton, "닫기");
  dialog.StopWatchdogTimer();
  dialog.ShowCompletionBox("파일 전송이 완료되었습니다.");
  t.m_bStop = 1;
}
