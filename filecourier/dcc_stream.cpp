// The socket side of the engine both directions share: exact reads and whole
// writes with their disconnection report, failure reports and the watchdog.
#include <thread>

#include "filecourier/dcc_engine.h"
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

void NoteCompletedRead(TransferDialog& dialog) {
  if (dialog.m_transfer.m_nIdleSeconds.exchange(0) != 0) dialog.StartWatchdogTimer();
}

void ShowProgress(TransferDialog& dialog) {
  // One worker thread per transfer: the position it last showed is its own.
  thread_local int shown = -1;
  const int percent = ProgressPercent(dialog.m_transfer.m_nTransferred, dialog.m_transfer.m_nFileSize);
  if (percent == shown) return;
  shown = percent;
  dialog.SetProgress(percent);
}

void ReportDiskFailure(TransferDialog& dialog, const char* text) {
  DccTransfer& t = dialog.m_transfer;
  dialog.StopWatchdogTimer();
  t.m_hFile.Close();
  platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
  dialog.ReportFailure(text);
}

namespace {

// Stops the transfer; true for the first report of its end, which alone
// changes the status and shows a box. What the receive kept beside a found
// file goes first: the box may stay up for as long as the user likes.
bool EndTransfer(TransferDialog& dialog) {
  DccTransfer& t = dialog.m_transfer;
  t.m_bStop = 1;
  dialog.StopWatchdogTimer();
  if (t.m_bEndReported.exchange(1) != 0) return false;
  if (t.m_nMode == ModeReceive) DropSideFile(t);  // only the worker has one open
  return true;
}

}  // namespace

void ReportDisconnection(TransferDialog& dialog) {
  if (!EndTransfer(dialog)) return;
  dialog.SetState(StateDisconnected);
  dialog.ShowErrorBox("상대방과의 연결이 끊겼습니다.");
}

// An early end of stream is a disconnection too: nothing more can come, and
// carrying on with zero bytes would never end.
std::uint32_t TransferDialog::ReceiveExact(void* buffer, std::uint32_t count) {
  unsigned char* bytes = static_cast<unsigned char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    const int got = platform::ReceiveSome(m_transfer.m_hSocket.load(), bytes + done, static_cast<int>(count - done));
    if (got <= 0) {
      ReportDisconnection(*this);
      return 0;
    }
    done += static_cast<std::uint32_t>(got);
  }
  return count;
}

std::uint32_t TransferDialog::SendAll(const void* buffer, std::uint32_t count) {
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    const int sent = platform::SendSome(m_transfer.m_hSocket.load(), bytes + done, static_cast<int>(count - done));
    if (sent <= 0) {
      ReportDisconnection(*this);
      return 0;
    }
    done += static_cast<std::uint32_t>(sent);
  }
  return count;
}

void TransferDialog::ReportFailure(const std::string& text) {
  if (!EndTransfer(*this)) return;
  SetState(StateFailed);
  ShowErrorBox(text);
}

void TransferDialog::OnWatchdogTimer() {
  // A tick already queued when the transfer ended changes nothing.
  if (m_transfer.m_bStop) return;
  if (++m_transfer.m_nIdleSeconds < kNoResponseLimit) return;
  StopWatchdogTimer();
  // The worker blocked on the socket wakes, sees the flags and closes it (and
  // what it kept beside a found file); its own report of the end says nothing.
  m_transfer.m_bStop = 1;
  const bool first = m_transfer.m_bEndReported.exchange(1) == 0;
  m_transfer.m_bWoken = 1;
  platform::WakeSocket(m_transfer.m_hSocket);
  if (!first) return;
  SetState(StateFailed);
  ShowErrorBox(StallText(m_transfer));
}

bool StartWorkerThread(TransferDialog& dialog, void (TransferDialog::*worker)()) {
  ++dialog.m_transfer.m_nRunningWorkers;
  try {
    std::thread([&dialog, worker] {
      (dialog.*worker)();
      // A socket the watchdog gave up on is closed by the thread that was
      // blocked on it; other ends leave the connection as the worker left it.
      DccTransfer& t = dialog.m_transfer;
      if (t.m_bWoken) platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
      --t.m_nRunningWorkers;  // the last touch of the record
    }).detach();
    return true;
  } catch (...) {
    --dialog.m_transfer.m_nRunningWorkers;
    return false;  // std::system_error: no thread could be made
  }
}
