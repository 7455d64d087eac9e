// The send side: one block on accepting the connection and a wait for its
// acknowledgement (which may name a resume position), then a window of blocks
// kept in flight while the acknowledgements are read as they come, until the
// receiver has acknowledged the whole file.
#include <algorithm>
#include <atomic>

#include "filecourier/dcc_engine.h"
#include "platform/net.h"
#include "platform/net_wait.h"
#include "platform/status.h"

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
bool SendNextBlock(DccTransfer& t) {
  const std::uint32_t length = NextBlockLength(t);
  platform::ClearNotedFailure();
  const std::int64_t got = t.m_hFile.Read(t.m_abSendBuffer, length);
  if (got <= 0) {
    ReportDiskFailure(t, kReadFailure);
    return false;
  }
  t.m_dwBytesRead = static_cast<std::uint32_t>(got);
  if (SendAll(t, t.m_abSendBuffer, t.m_dwBytesRead) != t.m_dwBytesRead) return false;
  s_send.sent += t.m_dwBytesRead;
  return true;
}

// One acknowledgement; false once the send has ended.
bool TakeAcknowledgement(DccTransfer& t, std::uint32_t ack) {
  NoteCompletedRead(t);
  StartRatePeriod(RateRecord(RateSend));
  if (!s_send.firstAckSeen) {
    s_send.firstAckSeen = true;
    // The receiver holds the whole file already.
    if (ack == t.m_nFileSize) {
      t.m_nTransferred = ack;
      CompleteSend(t);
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
    ReportDisconnection(t);
    return false;
  }
  const std::uint64_t advance = count - t.m_nTransferred;
  t.m_nTransferred = count;
  if (count == t.m_nFileSize) {
    CompleteSend(t);
    return false;
  }
  ShowMoved(t, RateSend, static_cast<std::uint32_t>(advance));
  EnterState(t, StateTransferring);
  return true;
}

// Whatever acknowledgements have arrived; false once the send has ended. The
// socket is readable, so the receive does not block.
bool TakeArrivedAcknowledgements(DccTransfer& t) {
  unsigned char bytes[4 * kAcksPerRead];
  const int got = platform::ReceiveSome(t.m_hSocket.load(), bytes, sizeof bytes);
  // An end of the stream before the last acknowledgement is a disconnection too.
  if (got <= 0) {
    ReportDisconnection(t);
    return false;
  }
  for (int i = 0; i < got; ++i) {
    s_send.pending[s_send.pendingLength++] = bytes[i];
    if (s_send.pendingLength < sizeof s_send.pending) continue;
    s_send.pendingLength = 0;
    if (!TakeAcknowledgement(t, DecodeAck(s_send.pending))) return false;
  }
  return true;
}

}  // namespace

void SetSendWindow(std::uint32_t bytes) { s_dwSendWindow = std::max(bytes, kBlockSize); }

void AcceptWorker(DccTransfer& t) {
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
  if (!SendNextBlock(t)) return;
  while (!t.m_bStop) SendStep(t);
}

// One wait on the connection: the acknowledgements that came, then the next
// block while the window has room for it.
void SendStep(DccTransfer& t) {
  const bool wantWrite = WindowOpen(t);
  platform::SocketReadiness ready;
  for (;;) {
    const platform::SocketHandle socket = t.m_hSocket.load();
    // The watchdog closed it while the worker waited: as a blocked read would.
    if (socket == platform::kNoSocket) {
      ReportDisconnection(t);
      return;
    }
    ready = platform::WaitForSocket(socket, wantWrite, kWaitSliceMs);
    if (ready.failed) {
      ReportDisconnection(t);
      return;
    }
    if (ready.readable || ready.writable) break;
    if (t.m_bStop) return;
  }
  if (ready.readable && !TakeArrivedAcknowledgements(t)) return;
  if (ready.writable && WindowOpen(t)) SendNextBlock(t);
}

void CompleteSend(DccTransfer& t) {
  t.m_hFile.Close();
  t.Observer().Progress(100);
  platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
  EnterState(t, StateDone);
  t.Observer().Ended(TransferEnd::Sent);
  t.Observer().Box(TransferBox::Completion, "파일 전송이 완료되었습니다.");
  t.m_bStop = 1;
}
