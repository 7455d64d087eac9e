// Starting a transfer: the socket, the file, the offer on the send side, the
// watchdog and the worker.
#include <cstring>

#include "filecourier/dcc_engine.h"
#include "filecourier/offer_lines.h"
#include "filecourier/size_format.h"
#include "platform/net.h"

namespace {

// Sizes at or above 4 GiB do not fit the offer's and the acknowledgements'
// 32-bit numbers.
constexpr std::int64_t kFourGiB = std::int64_t{1} << 32;
// All 32 bits set: the system's mark of a size it could not read.
constexpr std::int64_t kUnreadableSize = 0xFFFFFFFFll;

const char kCannotStartWorker[] = "전송을 시작할 수 없습니다.";

void StartSend(TransferDialog& dialog) {
  DccTransfer& t = dialog.m_transfer;
  if (!platform::BindAnyPort(t.m_hSocket.load())) {
    dialog.ReportFailure("소켓 바인딩에 실패하였습니다.");
    return;
  }
  // An offer must carry an address the peer can reach; without one there is nothing to offer.
  if (!platform::OwnIPv4Address(t.m_dwAddress)) {
    dialog.ReportFailure("내 컴퓨터의 주소를 알 수 없습니다.");
    return;
  }
  if (!platform::LocalPort(t.m_hSocket.load(), t.m_dwPort)) {
    dialog.ReportFailure("소켓 리슨에 실패하였습니다.");
    return;
  }
  t.m_hFile = platform::File::OpenRead(t.m_szFilePath, platform::File::Share::None);
  if (!t.m_hFile.IsOpen()) {
    dialog.ReportFailure("보내려는 파일을 열수가 없습니다.");
    return;
  }
  const std::int64_t size = t.m_hFile.Size();
  if (size >= kFourGiB) {
    t.m_hFile.Close();
    dialog.ReportFailure("4 GB 이상인 파일은 보낼 수 없습니다.");
    return;
  }
  if (size <= 0 || size == kUnreadableSize) {
    t.m_hFile.Close();
    dialog.ReportFailure("보내려는 파일을 열수가 없습니다.");
    return;
  }
  t.m_nFileSize = static_cast<std::uint64_t>(size);
  dialog.SetFieldText(kIdSizeField, FormatSize(t.m_nFileSize));
  if (!platform::Listen(t.m_hSocket.load(), 1)) {
    dialog.ReportFailure("통신 소켓 에러.");
    return;
  }
  if (t.m_hHostWnd == 0) {
    dialog.ReportFailure("켈보라 메인 프로그램을 찾을수 없습니다.");
    return;
  }
  const std::string name = OfferedFileName(t.m_szFilePath);
  char notice[kIrcLineBytes];
  char offer[kIrcLineBytes];
  BuildNoticeLine(notice, t.m_szSendNick, name.c_str(), t.m_dwAddress);
  BuildOfferLine(offer, t.m_szSendNick, name.c_str(), t.m_dwAddress, t.m_dwPort, t.m_nFileSize);
  dialog.SendHostLine(notice);
  dialog.SendHostLine(offer);

  t.m_nIdleSeconds = 0;
  dialog.StartWatchdogTimer();
  if (!StartWorkerThread(dialog, &TransferDialog::AcceptWorker)) {
    platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
    t.m_hFile.Close();
    dialog.ReportFailure(kCannotStartWorker);
  }
}

// The temporary file: continued when it holds a part of the offer, recognised
// when it holds all of it, made anew otherwise. False after a failure report.
bool OpenTemporaryFile(TransferDialog& dialog) {
  DccTransfer& t = dialog.m_transfer;
  t.m_hFile = platform::File::OpenWriteExisting(t.m_szFilePath, platform::File::Share::None);
  if (t.m_hFile.IsOpen()) {
    std::uint64_t length = 0;
    if (t.m_hFile.SeekToEnd(&length) && length <= t.m_nFileSize) {
      t.m_nExistingLength = length;
      if (length == 0) return true;
      if (length == t.m_nFileSize) {
        t.m_hFile.Close();
        dialog.SetProgress(100);
        dialog.SetState(StateAlreadyReceived);
      }
      t.m_nTransferred = length;
      t.m_bResumeAckPending = 1;
      return true;
    }
    // Longer than the offer: it cannot be a part of this file.
    t.m_hFile.Close();
    t.m_nExistingLength = 0;
  }
  t.m_hFile = platform::File::CreateWrite(t.m_szFilePath, platform::File::Share::None);
  if (t.m_hFile.IsOpen()) return true;
  platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
  dialog.ReportFailure("받으려는 파일을 만들수가 없습니다.");
  return false;
}

void StartReceive(TransferDialog& dialog) {
  DccTransfer& t = dialog.m_transfer;
  if (t.m_hSocket.load() == platform::kNoSocket) return;
  if (!t.m_hFile.IsOpen() && !OpenTemporaryFile(dialog)) return;
  t.m_nIdleSeconds = 0;
  dialog.StartWatchdogTimer();
  if (!StartWorkerThread(dialog, &TransferDialog::ConnectWorker)) {
    platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
    t.m_hFile.Close();
    dialog.ReportFailure(kCannotStartWorker);
  }
}

}  // namespace

void TransferDialog::StartTransfer() {
  m_transfer.m_hSocket = platform::OpenStreamSocket();
  if (m_transfer.m_nMode == ModeSend)
    StartSend(*this);
  else if (m_transfer.m_nMode == ModeReceive)
    StartReceive(*this);
}
