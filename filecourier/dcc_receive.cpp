// The receive side: connect to the offer's address, take what arrives and
// acknowledge after every read, then move the file from the temporary folder
// to the save folder. What the bytes go into and what each acknowledgement
// names is the resume unit's (dcc_resume.h); this side reads, acknowledges
// and reports.
#include <algorithm>
#include <cstdio>

#include "filecourier/dcc_engine.h"
#include "filecourier/dcc_resume.h"
#include "filecourier/free_name.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "platform/net_wait.h"
#include "platform/status.h"

namespace {

const char kWriteFailure[] =
    "받은 자료를 하드디스크에 저장중 문제가 발생하였습니다.\r\n하드 디스크 용량을 확인하신 후 다시 전송하시기 바랍니다.";

// How long a sender may stay silent, once the jumped reading is whole and
// acknowledged as all but its last byte, before the last byte is acknowledged
// too. A sender that went on answers that acknowledgement with its next bytes
// (some, WeeChat's fast send among them, end the connection as soon as the
// whole size is acknowledged, so the whole size is named only after this).
constexpr int kQuietMs = 1000;

bool Acknowledge(DccTransfer& t, std::uint64_t count) {
  unsigned char ack[4];
  EncodeAck(count, ack);
  return SendAll(t, ack, sizeof ack) == sizeof ack;
}

// Nothing more from a sender that jumped: after a quiet second the whole
// size, which it waits for; its end of the connection then confirms the jump.
// False after a failure report.
bool AcknowledgeAfterQuiet(DccTransfer& t) {
  const platform::SocketReadiness ready = platform::WaitForSocket(t.m_hSocket.load(), false, kQuietMs);
  if (ready.readable || ready.failed || t.m_bStop) return true;
  t.m_nTransferred = t.m_nFileSize;
  return Acknowledge(t, t.m_nTransferred);
}

// The end of the stream right where a sender that jumped has nothing left,
// once it was told that the whole file has come.
void ConfirmJump(DccTransfer& t) {
  NoteCompletedRead(t);
  platform::ClearNotedFailure();
  if (!JoinJump(t)) {
    ReportDiskFailure(t, kWriteFailure);
    return;
  }
  CompleteReceive(t);
}

}  // namespace

void ConnectWorker(DccTransfer& t) {
  if (!platform::ConnectIPv4(t.m_hSocket.load(), t.m_dwAddress, static_cast<std::uint16_t>(t.m_dwPort))) {
    DropCreatedFile(t);
    ReportFailure(t, "네트웍 오픈 에러");
  }
  t.Observer().Connecting();
  while (!t.m_bStop) ReceiveStep(t);
  // A receive that did not end whole leaves nothing beside the found file:
  // what the side file holds was never proved to be anything.
  DropSideFile(t.m_resume);
}

// Whatever one read brings is taken and acknowledged: a sender that waits
// for the acknowledgement of each smaller packet must not wait for ever.
void ReceiveStep(DccTransfer& t) {
  ResumeState& r = t.m_resume;
  unsigned char* const buffer = t.m_abReceiveBuffer;
  const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(ReadLimit(t), t.m_nFileSize - r.streamed));
  if (JumpWaitOf(t) == JumpWait::Quiet && !AcknowledgeAfterQuiet(t)) return;
  std::uint32_t got = 0;
  if (wanted > 0) {
    const int n = platform::ReceiveSome(t.m_hSocket.load(), buffer, static_cast<int>(wanted));
    if (n == 0 && JumpWaitOf(t) == JumpWait::Close) {
      ConfirmJump(t);
      return;
    }
    if (n <= 0) {
      ReportDisconnection(t);
      return;
    }
    got = static_cast<std::uint32_t>(n);
  }
  NoteCompletedRead(t);
  StartRatePeriod(RateRecord(RateReceive));
  platform::ClearNotedFailure();
  if (!TakeReceived(t, buffer, got)) {
    ReportDiskFailure(t, kWriteFailure);
    return;
  }
  t.m_nTransferred = CountToAcknowledge(t);
  if (!Acknowledge(t, t.m_nTransferred)) return;
  if (r.streamed == t.m_nFileSize) {
    SettleStream(t);
    CompleteReceive(t);
    return;
  }
  ShowMoved(t, RateReceive, got);
  EnterState(t, StateTransferring);
}

void CompleteReceive(DccTransfer& t) {
  t.Observer().Progress(100);
  t.m_hFile.Close();
  const platform::Status moved = platform::MovePath(t.m_szFilePath, t.m_szFinalPath);
  if (!moved) {
    t.Observer().Ended(TransferEnd::Closable);
    t.m_bStop = 1;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "전송 완료 후 파일 이름을 변경하는데 실패하였습니다.(%s -> %s)\r\n파일은 Temp폴더에 있습니다.",
                  t.m_szFilePath, t.m_szFinalPath);
    ReportFailure(t, text, moved);
    return;
  }
  // What killed or broken receives of the name left beside it holds nothing
  // the saved file lacks; it goes before the end is shown.
  // A file found that stays as it was is no leftover.
  if (!t.m_resume.keptFound) RemoveLeftoverCopies(t.m_szOfferedTempPath, t.m_szFinalPath);
  // A file found whole, and shown by the stream to be this one, was received before.
  const bool heldAlready = t.m_resume.savedFound && t.m_nExistingLength == t.m_nFileSize && t.m_nFileSize > 0;
  EnterState(t, t.m_resume.keptFound ? StateDoneKeptFound : heldAlready ? StateAlreadyReceived : StateDone);
  t.Observer().Ended(TransferEnd::Received);
  t.m_bStop = 1;  // after what it shows: whoever waits for the stop finds it told
}
