// Starting a transfer: the socket, the file, the offer on the send side, the
// watchdog and the worker.
#include <cstring>

#include "filecourier/dcc_engine.h"
#include "filecourier/dcc_resume.h"
#include "filecourier/offer_lines.h"
#include "filecourier/own_address.h"
#include "platform/net.h"

namespace {

const char kCannotStartWorker[] = "전송을 시작할 수 없습니다.";

// The socket's send and receive buffers. The system's own start small (16 KiB
// for a send) and grow with the link; under Wine a send piece then takes many
// partial sends, each a costly call. 4 MiB holds a whole send piece and a
// 50 ms link's worth of data at 60 MiB/s.
constexpr int kSocketBufferBytes = 4 << 20;

void StartSend(DccTransfer& t) {
  if (!platform::BindAnyPort(t.m_hSocket.load())) {
    ReportFailure(t, "소켓 바인딩에 실패하였습니다.");
    return;
  }
  // An offer must carry an address the peer can reach; without one there is nothing to offer.
  if (!OwnAddress(t.m_dwAddress)) {
    ReportFailure(t, "내 컴퓨터의 주소를 알 수 없습니다.");
    return;
  }
  if (!platform::LocalPort(t.m_hSocket.load(), t.m_dwPort)) {
    ReportFailure(t, "소켓 리슨에 실패하였습니다.");
    return;
  }
  t.m_hFile = platform::File::OpenRead(t.m_szFilePath, platform::File::Share::None);
  if (!t.m_hFile.IsOpen()) {
    ReportFailure(t, "보내려는 파일을 열수가 없습니다.", t.m_hFile.Failure());
    return;
  }
  // Any size the system reads goes into the offer as a 64-bit decimal; the
  // acknowledgements carry its low 32 bits.
  const std::int64_t size = t.m_hFile.Size();
  if (size <= 0) {
    t.m_hFile.Close();
    ReportFailure(t, "보내려는 파일을 열수가 없습니다.");
    return;
  }
  t.m_nFileSize = static_cast<std::uint64_t>(size);
  t.Observer().SizeKnown(t.m_nFileSize);
  if (!platform::Listen(t.m_hSocket.load(), 1)) {
    ReportFailure(t, "통신 소켓 에러.");
    return;
  }
  if (t.m_hHostWnd == 0) {
    ReportFailure(t, "켈보라 메인 프로그램을 찾을수 없습니다.");
    return;
  }
  const std::string name = OfferedFileName(t.m_szFilePath);
  char notice[kIrcLineBytes];
  char offer[kIrcLineBytes];
  BuildNoticeLine(notice, t.m_szSendNick, name.c_str(), t.m_dwAddress);
  BuildOfferLine(offer, t.m_szSendNick, name.c_str(), t.m_dwAddress, t.m_dwPort, t.m_nFileSize);
  t.Observer().HostLine(notice);
  t.Observer().HostLine(offer);

  t.m_nIdleSeconds = 0;
  t.Observer().Waiting();
  if (!StartWorkerThread(t, AcceptWorker)) {
    platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
    t.m_hFile.Close();
    ReportFailure(t, kCannotStartWorker);
  }
}

void StartReceive(DccTransfer& t) {
  if (t.m_hSocket.load() == platform::kNoSocket) return;
  // Each acknowledgement leaves as soon as it is written: a sender that
  // waits for it must not wait a round trip more on Nagle's algorithm.
  platform::SendWithoutDelay(t.m_hSocket.load());
  platform::ClearNotedFailure();
  if (!t.m_hFile.IsOpen() && !OpenTemporaryFile(t)) {
    platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
    // A probe's answer (a name taken, a folder missing) is only in the file's own failure.
    const platform::Status noted = platform::NotedFailure();
    ReportFailure(t, "받으려는 파일을 만들수가 없습니다.", noted.ok() ? t.m_hFile.Failure() : noted);
    return;
  }
  t.m_nIdleSeconds = 0;
  t.Observer().Waiting();
  if (!StartWorkerThread(t, ConnectWorker)) {
    platform::CloseSocket(t.m_hSocket.exchange(platform::kNoSocket));
    t.m_hFile.Close();
    ReportFailure(t, kCannotStartWorker);
  }
}

}  // namespace

void StartTransfer(DccTransfer& t) {
  t.m_hSocket = platform::OpenStreamSocket();
  // A receive leaves its buffers to the system, which grows them with the
  // link past any fixed size (a fixed size ends that growth).
  if (t.m_hSocket.load() != platform::kNoSocket && t.m_nMode == ModeSend) {
    platform::SetSocketBuffers(t.m_hSocket.load(), kSocketBufferBytes);
  }
  if (t.m_nMode == ModeSend)
    StartSend(t);
  else if (t.m_nMode == ModeReceive)
    StartReceive(t);
}
