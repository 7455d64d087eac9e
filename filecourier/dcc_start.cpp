// Starting a transfer: the socket, the file, the offer on the send side, the
// watchdog and the worker.
#include <cstring>

#include "filecourier/dcc_engine.h"
#include "filecourier/free_name.h"
#include "filecourier/offer_lines.h"
#include "filecourier/own_address.h"
#include "filecourier/size_format.h"
#include "platform/net.h"

namespace {

const char kCannotStartWorker[] = "전송을 시작할 수 없습니다.";

// The socket's send and receive buffers. The system's own start small (16 KiB
// for a send) and grow with the link; under Wine a send piece then takes many
// partial sends, each a costly call. 4 MiB holds a whole send piece and a
// 50 ms link's worth of data at 60 MiB/s.
constexpr int kSocketBufferBytes = 4 << 20;

void StartSend(TransferDialog& dialog) {
  DccTransfer& t = dialog.m_transfer;
  if (!platform::BindAnyPort(t.m_hSocket.load())) {
    dialog.ReportFailure("소켓 바인딩에 실패하였습니다.");
    return;
  }
  // An offer must carry an address the peer can reach; without one there is nothing to offer.
  if (!OwnAddress(t.m_dwAddress)) {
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
  // Any size the system reads goes into the offer as a 64-bit decimal; the
  // acknowledgements carry its low 32 bits.
  const std::int64_t size = t.m_hFile.Size();
  if (size <= 0) {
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

// The temporary file: a file already there is only opened, never cut, and the
// first bytes that arrive show whether it is a part of this offer. One that
// cannot be (longer than the offer, or not to be opened) is left alone, and
// the receive goes to a name beside it: the partial a broken receive left
// there, or a free one. Every new file is made by an exclusive create, so a
// file that appears meanwhile is never cut either. False after a failure report.
bool OpenTemporaryFile(TransferDialog& dialog) {
  DccTransfer& t = dialog.m_transfer;
  bool existed = false;
  std::uint64_t length = 0;
  t.m_hFile = platform::File::CreateNew(t.m_szFilePath, platform::File::Share::None, &existed);
  if (!t.m_hFile.IsOpen() && existed) {
    t.m_hFile = platform::File::OpenWriteExisting(t.m_szFilePath, platform::File::Share::None);
    if (!t.m_hFile.IsOpen() || !t.m_hFile.SeekToEnd(&length) || length > t.m_nFileSize) {
      t.m_hFile.Close();
      char beside[kPathBytes];
      t.m_hFile = OpenPartialBeside(t.m_szFilePath, t.m_nFileSize, beside, length);
      if (t.m_hFile.IsOpen()) std::memcpy(t.m_szFilePath, beside, sizeof beside);
    }
  }
  t.m_nExistingLength = length;
  t.m_bResumeAckPending = length > 0 ? 1 : 0;
  // A file made now (or an empty one beside) is no partial copy of anything: a
  // failed connection removes it. A file of the offered name stays.
  const bool offeredName = std::strcmp(t.m_szFilePath, t.m_szOfferedTempPath) == 0;
  t.m_resume.created = t.m_hFile.IsOpen() && (offeredName ? !existed : length == 0);
  if (t.m_hFile.IsOpen()) return true;
  platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
  dialog.ReportFailure("받으려는 파일을 만들수가 없습니다.");
  return false;
}

void StartReceive(TransferDialog& dialog) {
  DccTransfer& t = dialog.m_transfer;
  if (t.m_hSocket.load() == platform::kNoSocket) return;
  // Each acknowledgement leaves as soon as it is written: a sender that
  // waits for it must not wait a round trip more on Nagle's algorithm.
  platform::SendWithoutDelay(t.m_hSocket.load());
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
  if (m_transfer.m_hSocket.load() != platform::kNoSocket) {
    platform::SetSocketBuffers(m_transfer.m_hSocket.load(), kSocketBufferBytes);
  }
  if (m_transfer.m_nMode == ModeSend)
    StartSend(*this);
  else if (m_transfer.m_nMode == ModeReceive)
    StartReceive(*this);
}
