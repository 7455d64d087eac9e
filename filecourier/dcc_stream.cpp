// What both directions of the engine share: states, failure reports, whole
// writes, the display of what moved, the watchdog and the worker thread.
#include <thread>

#include "filecourier/dcc_engine.h"
#include "filecourier/dcc_resume.h"
#include "platform/net.h"

int s_bFirstAck = 1;

void EncodeAck(std::uint64_t count, unsigned char (&ack)[4]) {
  const std::uint32_t low = static_cast<std::uint32_t>(count);
  ack[0] = static_cast<unsigned char>(low >> 24);
  ack[1] = static_cast<unsigned char>(low >> 16);
  ack[2] = static_cast<unsigned char>(low >> 8);
  ack[3] = static_cast<unsigned char>(low);
}

std::uint32_t DecodeAck(const unsigned char (&ack)[4]) {
  return (std::uint32_t{ack[0]} << 24) | (std::uint32_t{ack[1]} << 16) | (std::uint32_t{ack[2]} << 8) |
         std::uint32_t{ack[3]};
}

std::uint64_t AcknowledgedCount(std::uint32_t ack, std::uint64_t last) {
  return last + static_cast<std::uint32_t>(ack - static_cast<std::uint32_t>(last));
}

int ProgressPercent(std::uint64_t count, std::uint64_t size) {
  if (size == 0) return 100;
  return static_cast<int>(static_cast<double>(count) / static_cast<double>(size) * 100.0);
}

void EnterState(DccTransfer& t, int state) {
  if (t.m_nState.exchange(state) == state) return;
  t.Observer().StateEntered(state);
}

void NoteCompletedRead(DccTransfer& t) { t.m_nIdleSeconds = 0; }

void ShowMoved(DccTransfer& t, RateDirection direction, std::uint32_t bytes) {
  // One worker thread per transfer: the position it last told is its own.
  thread_local int shown = -1;
  const int percent = ProgressPercent(t.m_nTransferred, t.m_nFileSize);
  if (percent != shown) {
    shown = percent;
    t.Observer().Progress(percent);
  }
  RateTexts texts;
  if (AdvanceRate(RateRecord(direction), bytes, t.m_nTransferred, t.m_nFileSize, texts)) t.Observer().Figures(texts);
}

void ReportDiskFailure(DccTransfer& t, const char* text) {
  const platform::Status cause = platform::NotedFailure();
  t.m_hFile.Close();
  platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
  ReportFailure(t, text, cause);
}

namespace {

// Stops the transfer; true for the first report of its end, which alone
// changes the status and asks for a box. What the receive kept beside a found
// file goes first.
bool EndTransfer(DccTransfer& t) {
  t.m_bStop = 1;
  t.Observer().Ended(TransferEnd::Stopped);
  if (t.m_bEndReported.exchange(1) != 0) return false;
  if (t.m_nMode == ModeReceive) DropSideFile(t.m_resume);  // only the worker has one open
  return true;
}

}  // namespace

void ReportDisconnection(DccTransfer& t) {
  if (!EndTransfer(t)) return;
  EnterState(t, StateDisconnected);
  t.Observer().Box(TransferBox::Error, "상대방과의 연결이 끊겼습니다.");
}

// Every failure box of the engine comes from here, after its status.
void ReportFailure(DccTransfer& t, const std::string& text, const platform::Status& cause) {
  if (!EndTransfer(t)) return;
  EnterState(t, StateFailed);
  t.Observer().Box(TransferBox::Error, cause.ok() ? text : text + "\r\n" + cause.Text());
}

std::uint32_t SendAll(DccTransfer& t, const void* buffer, std::uint32_t count) {
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    const int sent = platform::SendSome(t.m_hSocket.load(), bytes + done, static_cast<int>(count - done));
    if (sent <= 0) {
      ReportDisconnection(t);
      return 0;
    }
    done += static_cast<std::uint32_t>(sent);
  }
  return count;
}

bool WatchdogTick(DccTransfer& t) {
  // A tick already queued when the transfer ended changes nothing.
  if (t.m_bStop) return true;
  if (++t.m_nIdleSeconds < kNoResponseLimit) return false;
  // The worker blocked on the socket wakes, sees the flags and closes it (and
  // what it kept beside a found file); its own report of the end says nothing.
  t.m_bStop = 1;
  t.Observer().Ended(TransferEnd::Stopped);
  const bool first = t.m_bEndReported.exchange(1) == 0;
  t.m_bWoken = 1;
  platform::WakeSocket(t.m_hSocket);
  if (!first) return true;
  EnterState(t, StateFailed);
  t.Observer().Box(TransferBox::Error, StallText(t.m_resume));
  return true;
}

bool StartWorkerThread(DccTransfer& t, void (*worker)(DccTransfer&)) {
  ++t.m_nRunningWorkers;
  try {
    std::thread([&t, worker] {
      worker(t);
      // A socket the watchdog gave up on is closed by the thread that was
      // blocked on it; other ends leave the connection as the worker left it.
      if (t.m_bWoken) platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
      --t.m_nRunningWorkers;  // the last touch of the record
    }).detach();
    return true;
  } catch (...) {
    --t.m_nRunningWorkers;
    return false;  // std::system_error: no thread could be made
  }
}
