// The receive side: connect to the offer's address, write what arrives and
// acknowledge the running total after every read, then move the file from the
// temporary folder to the save folder.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "filecourier/dcc_engine.h"
#include "platform/fs.h"
#include "platform/net.h"

namespace {

const char kWriteFailure[] =
    "받은 자료를 하드디스크에 저장중 문제가 발생하였습니다.\r\n하드 디스크 용량을 확인하신 후 다시 전송하시기 바랍니다.";

bool Acknowledge(TransferDialog& dialog, std::uint64_t count) {
  unsigned char ack[4];
  EncodeAck(count, ack);
  return dialog.SendAll(ack, sizeof ack) == sizeof ack;
}

// Whether the file begins with these bytes; the file position is kept.
bool FileBeginsWith(platform::File& file, std::uint64_t end, const unsigned char* bytes, std::uint32_t count) {
  unsigned char existing[kBlockSize];
  bool same = file.Seek(0) && file.Read(existing, count) == count && std::memcmp(existing, bytes, count) == 0;
  return file.Seek(end) && same;
}

// The sender's first block, which starts at offset 0 whatever the receiver
// holds. Returns the count the receive goes on from, or -1 after a failure
// report. A temporary file that does not begin with this block belongs to
// another file: it is received anew. A file shorter than the block is
// completed from the block itself, so the stream stays aligned with any sender;
// a longer one keeps its bytes, and the acknowledgement of its length makes
// a sending copy of this program jump there.
std::int64_t TakeFirstBlockOfResume(TransferDialog& dialog, const unsigned char* block, std::uint32_t blockLength) {
  DccTransfer& t = dialog.m_transfer;
  const std::uint64_t existing = t.m_nExistingLength;
  const std::uint32_t compared = static_cast<std::uint32_t>(std::min<std::uint64_t>(existing, blockLength));
  if (!FileBeginsWith(t.m_hFile, existing, block, compared)) {
    t.m_hFile.Close();
    t.m_hFile = platform::File::CreateWrite(t.m_szFilePath, platform::File::Share::None);
    if (!t.m_hFile.IsOpen() || !t.m_hFile.Write(block, blockLength)) {
      ReportDiskFailure(dialog, kWriteFailure);
      return -1;
    }
    return blockLength;
  }
  if (existing >= blockLength) return static_cast<std::int64_t>(existing);
  if (!t.m_hFile.Write(block + existing, blockLength - compared)) {
    ReportDiskFailure(dialog, kWriteFailure);
    return -1;
  }
  return blockLength;
}

}  // namespace

void TransferDialog::ConnectWorker() {
  DccTransfer& t = m_transfer;
  if (!platform::ConnectIPv4(t.m_hSocket.load(), t.m_dwAddress, static_cast<std::uint16_t>(t.m_dwPort))) {
    t.m_bStop = 1;
    StopWatchdogTimer();
    ShowErrorBox("네트웍 오픈 에러");
  }
  ShowControl(kIdReceiveButton, false);
  while (!t.m_bStop) ReceiveStep();
}

void TransferDialog::ReceiveStep() {
  DccTransfer& t = m_transfer;
  unsigned char buffer[kBlockSize];
  std::memset(buffer, 0, sizeof buffer);

  if (t.m_bResumeAckPending) {
    const std::uint32_t firstBlock = static_cast<std::uint32_t>(std::min<std::uint64_t>(t.m_dwBlockSize, t.m_nFileSize));
    if (ReceiveExact(buffer, firstBlock) != firstBlock) return;
    NoteCompletedRead(*this);
    t.m_bResumeAckPending = 0;
    if (t.m_nState == StateAlreadyReceived) {
      Acknowledge(*this, t.m_nTransferred);
      t.m_bStop = 1;
      StopWatchdogTimer();
      return;
    }
    const std::int64_t count = TakeFirstBlockOfResume(*this, buffer, firstBlock);
    if (count < 0) return;
    t.m_nTransferred = static_cast<std::uint64_t>(count);
    if (!Acknowledge(*this, t.m_nTransferred)) return;
    if (t.m_nTransferred == t.m_nFileSize) {
      CompleteReceive(*this);
      return;
    }
    ShowProgress(*this);
    return;
  }

  // Whatever one read brings is written and acknowledged: a sender that waits
  // for the acknowledgement of each smaller packet must not wait for ever.
  const std::uint32_t wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(t.m_dwBlockSize, t.m_nFileSize - t.m_nTransferred));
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
  if (got > 0 && !t.m_hFile.Write(buffer, got)) {
    ReportDiskFailure(*this, kWriteFailure);
    return;
  }
  t.m_nTransferred += got;
  if (!Acknowledge(*this, t.m_nTransferred)) return;
  if (t.m_nTransferred == t.m_nFileSize) {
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
  dialog.SetState(StateDone);
  dialog.ShowControl(kIdOpenFolderButton, true);
  dialog.SetFieldText(kIdReceiveButton, "열기");
  dialog.ShowControl(kIdReceiveButton, true);
  dialog.SetFieldText(kIdCloseButton, "닫기");
  t.m_bStop = 1;
  dialog.StopWatchdogTimer();
}
