// The receive side: connect to the offer's address, write what arrives and
// acknowledge the running total after every read, then move the file from the
// temporary folder to the save folder. A temporary file found at the start is
// weighed against the stream (resume_state.h) before any byte of it is used.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "filecourier/dcc_engine.h"
#include "filecourier/free_name.h"
#include "platform/fs.h"
#include "platform/net.h"

namespace {

const char kWriteFailure[] =
    "받은 자료를 하드디스크에 저장중 문제가 발생하였습니다.\r\n하드 디스크 용량을 확인하신 후 다시 전송하시기 바랍니다.";
const char kOtherFile[] =
    "임시 폴더에 같은 이름의 다른 파일이 있습니다.\r\n그 파일을 옮기신 후 다시 받으시기 바랍니다.";

// The largest count the first acknowledgement can name unambiguously.
constexpr std::uint64_t kLargestInvitation = 0xFFFFFFFFull;

bool Acknowledge(TransferDialog& dialog, std::uint64_t count) {
  unsigned char ack[4];
  EncodeAck(count, ack);
  return dialog.SendAll(ack, sizeof ack) == sizeof ack;
}

// Whether the file holds these bytes at the offset.
bool FileHolds(platform::File& file, std::uint64_t offset, const unsigned char* bytes, std::uint64_t count) {
  if (count == 0) return true;
  unsigned char held[kBlockSize];
  const auto n = static_cast<std::uint32_t>(count);
  return file.Seek(offset) && file.Read(held, n) == n && std::memcmp(held, bytes, n) == 0;
}

bool WriteAt(DccTransfer& t, std::uint64_t offset, const unsigned char* bytes, std::uint64_t count) {
  if (count == 0) return true;
  t.m_resume.created = false;
  return t.m_hFile.Seek(offset) && t.m_hFile.Write(bytes, static_cast<std::uint32_t>(count));
}

// The file found is not this transfer's: the receive goes on in a new file
// beside it, which starts with the `kept` bytes the two were seen to share.
// The file found is left as it was.
bool MoveToFileBeside(DccTransfer& t, std::uint64_t kept) {
  char beside[kPathBytes];
  if (!FreeNameBeside(t.m_szFilePath, beside)) return false;
  platform::File found = std::move(t.m_hFile);
  t.m_hFile = platform::File::CreateWrite(beside, platform::File::Share::None);
  if (!t.m_hFile.IsOpen()) return false;
  std::memcpy(t.m_szFilePath, beside, sizeof beside);
  t.m_resume.mode = ReceiveMode::Plain;
  t.m_resume.created = kept == 0;
  unsigned char chunk[kBlockSize];
  for (std::uint64_t done = 0; done < kept;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlockSize, kept - done));
    if (!found.Seek(done) || found.Read(chunk, n) != n || !t.m_hFile.Write(chunk, n)) return false;
    done += n;
  }
  return true;
}

// The first read of a receive that found a file: chooses how the stream is
// weighed. Only the file's first bytes are compared here; the rest follows in
// the mode chosen.
bool ChooseMode(DccTransfer& t, const unsigned char* bytes, std::uint32_t count) {
  ResumeState& r = t.m_resume;
  const std::uint64_t existing = t.m_nExistingLength;
  if (!FileHolds(t.m_hFile, 0, bytes, std::min<std::uint64_t>(count, existing))) return MoveToFileBeside(t, 0);
  r.firstBlock = std::min<std::uint64_t>(kBlockSize, t.m_nFileSize);
  r.mode = ReceiveMode::Verify;
  if (count < existing && existing > r.firstBlock + kResumeOverlap) {
    r.invitation = std::min(existing - kResumeOverlap, kLargestInvitation);
    r.mode = ReceiveMode::Hypotheses;
  }
  return true;
}

// Bytes that went on from `from`: compared with the file up to its end, the
// rest written after it. A difference moves the receive to a file beside it.
bool TakeContinuing(DccTransfer& t, std::uint64_t from, const unsigned char* bytes, std::uint64_t count) {
  const std::uint64_t existing = t.m_nExistingLength;
  const std::uint64_t held = from < existing ? std::min(count, existing - from) : 0;
  if (!FileHolds(t.m_hFile, from, bytes, held)) {
    return MoveToFileBeside(t, from) && WriteAt(t, from, bytes, count);
  }
  return WriteAt(t, from + held, bytes + held, count - held);
}

// After the invitation: the bytes past the first block are weighed against
// both places they may come from.
bool TakeUndecided(TransferDialog& dialog, std::uint64_t from, const unsigned char* bytes, std::uint64_t count) {
  DccTransfer& t = dialog.m_transfer;
  ResumeState& r = t.m_resume;
  const std::uint64_t existing = t.m_nExistingLength;
  const std::uint64_t end = from + count;
  const bool continuedBefore = r.continuing;
  // Within the first block both candidates are the file's own first bytes.
  const std::uint64_t inFirst = from < r.firstBlock ? std::min(end, r.firstBlock) - from : 0;
  if (!FileHolds(t.m_hFile, from, bytes, inFirst)) r.continuing = r.jumping = false;
  // Past it: going on reads the file at the same place, a jump at the invitation.
  const std::uint64_t past = from + inFirst;
  const std::uint64_t overlapEnd = r.firstBlock + (existing - r.invitation);
  if (r.continuing && past < end) {
    const std::uint64_t compared = std::min(end, existing) - past;
    r.continuing = FileHolds(t.m_hFile, past, bytes + inFirst, compared);
  }
  if (r.jumping && past < end && past < overlapEnd) {
    const std::uint64_t compared = std::min(end, overlapEnd) - past;
    r.jumping = FileHolds(t.m_hFile, r.invitation + (past - r.firstBlock), bytes + inFirst, compared);
  }

  if (!r.continuing && !r.jumping) {
    // Whether the bytes so far went on from 0 is known only while going on
    // matched up to this read; a jump may have come, and no file can be
    // pieced together from this stream.
    if (!continuedBefore) {
      dialog.ReportFailure(kOtherFile);
      return false;
    }
    return MoveToFileBeside(t, from) && WriteAt(t, from, bytes, count);
  }
  if (r.continuing && (!r.jumping || end >= overlapEnd)) {
    // Going on is confirmed, or both still fit when the overlap has been seen:
    // going on is the one that a wrong guess cannot complete.
    r.mode = ReceiveMode::Verify;
    return end > existing ? WriteAt(t, existing, bytes + (existing - from), end - existing) : true;
  }
  if (end >= overlapEnd) {
    r.mode = ReceiveMode::Jumped;
    t.m_nTransferred = existing + (end - overlapEnd);
    return WriteAt(t, existing, bytes + (overlapEnd - from), end - overlapEnd);
  }
  return true;
}

// Takes one read into the file; false after a failure report.
bool TakeRead(TransferDialog& dialog, const unsigned char* bytes, std::uint32_t count) {
  DccTransfer& t = dialog.m_transfer;
  ResumeState& r = t.m_resume;
  if (t.m_bResumeAckPending) {
    t.m_bResumeAckPending = 0;
    if (!ChooseMode(t, bytes, count)) {
      ReportDiskFailure(dialog, kWriteFailure);
      return false;
    }
  }
  const std::uint64_t from = r.streamed;
  r.streamed += count;
  bool taken = true;
  switch (r.mode) {
    case ReceiveMode::Plain:
      taken = WriteAt(t, from, bytes, count);
      break;
    case ReceiveMode::Verify:
      taken = TakeContinuing(t, from, bytes, count);
      break;
    case ReceiveMode::Hypotheses:
      if (!TakeUndecided(dialog, from, bytes, count)) return false;
      break;
    case ReceiveMode::Jumped:
      taken = WriteAt(t, t.m_nTransferred, bytes, count);
      t.m_nTransferred += count;
      break;
  }
  if (!taken) {
    ReportDiskFailure(dialog, kWriteFailure);
    return false;
  }
  // Past a jump the file's count runs ahead of the stream's.
  if (r.mode != ReceiveMode::Jumped) t.m_nTransferred = r.streamed;
  return true;
}

// The count the next acknowledgement names: while a jump is still possible the
// jumped one, which is never below the count of a sender that went on.
std::uint64_t CountToAcknowledge(const DccTransfer& t) {
  const ResumeState& r = t.m_resume;
  std::uint64_t count = t.m_nTransferred;
  if (r.mode == ReceiveMode::Hypotheses && r.jumping) {
    count = r.invitation + (r.streamed > r.firstBlock ? r.streamed - r.firstBlock : 0);
  }
  return std::max(count, r.lastAck);
}

// The most one read takes: a large piece, except while the read is still
// compared with a file found at the start, which is done a block at a time.
std::uint32_t ReadLimit(const DccTransfer& t) {
  const ResumeState& r = t.m_resume;
  const bool comparing = t.m_bResumeAckPending || r.mode == ReceiveMode::Hypotheses ||
                         (r.mode == ReceiveMode::Verify && r.streamed < t.m_nExistingLength);
  return comparing ? kBlockSize : kReceivePiece;
}

}  // namespace

void TransferDialog::ConnectWorker() {
  DccTransfer& t = m_transfer;
  if (!platform::ConnectIPv4(t.m_hSocket.load(), t.m_dwAddress, static_cast<std::uint16_t>(t.m_dwPort))) {
    t.m_bStop = 1;
    StopWatchdogTimer();
    // A file this run made and never wrote to is no partial copy of anything.
    if (t.m_resume.created) {
      t.m_hFile.Close();
      platform::RemoveFile(t.m_szFilePath);
    }
    ShowErrorBox("네트웍 오픈 에러");
  }
  ShowControl(kIdReceiveButton, false);
  while (!t.m_bStop) ReceiveStep();
}

void TransferDialog::ReceiveStep() {
  DccTransfer& t = m_transfer;
  unsigned char* const buffer = t.m_abReceiveBuffer;

  // Whatever one read brings is taken and acknowledged: a sender that waits
  // for the acknowledgement of each smaller packet must not wait for ever.
  const std::uint64_t done = t.m_resume.mode == ReceiveMode::Jumped ? t.m_nTransferred : t.m_resume.streamed.load();
  const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(ReadLimit(t), t.m_nFileSize - done));
  std::uint32_t got = 0;
  if (wanted > 0) {
    const int n = platform::ReceiveSome(t.m_hSocket.load(), buffer, static_cast<int>(wanted));
    if (n <= 0) {
      ReportDisconnection(*this);
      return;
    }
    got = static_cast<std::uint32_t>(n);
  }
  NoteCompletedRead(*this);
  StartRatePeriod(RateReceive);
  if (!TakeRead(*this, buffer, got)) return;
  const std::uint64_t ack = CountToAcknowledge(t);
  t.m_resume.lastAck = ack;
  if (!Acknowledge(*this, ack)) return;
  if (t.m_nTransferred == t.m_nFileSize && t.m_resume.mode != ReceiveMode::Hypotheses) {
    CompleteReceive(*this);
    return;
  }
  ShowProgress(*this);
  UpdateRate(RateReceive, got);
  SetState(StateTransferring);
}

void CompleteReceive(TransferDialog& dialog) {
  DccTransfer& t = dialog.m_transfer;
  dialog.SetProgress(100);
  t.m_hFile.Close();
  if (!platform::MovePath(t.m_szFilePath, t.m_szFinalPath)) {
    t.m_bStop = 1;
    dialog.SetFieldText(kIdCloseButton, "닫기");
    char text[1024];
    std::snprintf(text, sizeof text,
                  "전송 완료 후 파일 이름을 변경하는데 실패하였습니다.(%s -> %s)\r\n파일은 Temp폴더에 있습니다.",
                  t.m_szFilePath, t.m_szFinalPath);
    dialog.ReportFailure(text);
    return;
  }
  // A file found whole, and shown by the stream to be this one, was received before.
  const bool heldAlready = t.m_resume.mode != ReceiveMode::Plain && t.m_nExistingLength == t.m_nFileSize &&
                           t.m_nFileSize > 0;
  dialog.SetState(heldAlready ? StateAlreadyReceived : StateDone);
  dialog.ShowControl(kIdOpenFolderButton, true);
  dialog.SetFieldText(kIdReceiveButton, "열기");
  dialog.ShowControl(kIdReceiveButton, true);
  dialog.SetFieldText(kIdCloseButton, "닫기");
  t.m_bStop = 1;
  dialog.StopWatchdogTimer();
}
