#pragma once
// The one transfer of a FileCourier process: its mode, its state, its socket,
// file and resume state. Set-up fills it, the engine (dcc_engine.h) drives it
// and tells its observer, which the display implements.
#include <atomic>
#include <cstdint>

#include "filecourier/resume_state.h"
#include "filecourier/transfer_observer.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "platform/window.h"

enum TransferMode {
  ModeNone = -1,  // before set-up, or after an unusable command line
  ModeReceive = 0,
  ModeSend = 1,
};

// Each state has its status text (see SetState).
enum TransferState {
  StateIdle = 0,
  StateTransferring = 1,
  StateWaiting = 2,
  StateDone = 3,
  StateAlreadyReceived = 4,
  StateDisconnected = 5,
  StateFailed = 6,  // ended by a failure of its own (the disk, the network, a stall)
  // Saved from a jump that only the sender's timing showed; the file found
  // stays in the temporary folder as it was.
  StateDoneKeptFound = 7,
};

// The unit of the offer's first block and of lock-step pacing.
constexpr std::uint32_t kBlockSize = 8192;
// Under Wine each socket and file call costs about 0.1-0.3 ms whatever its
// size, so bulk data moves in large pieces: a send reads and sends up to
// kSendPiece at a time, a receive takes up to kReceivePiece per read (each
// read still acknowledged). Acknowledgements are byte counts, so a peer sees
// the same stream whatever the pieces. (tools/bench-dcc.sh, loopback: 1 MiB
// receive pieces took 0.19-0.25 s for 64 MiB, 4 MiB 0.12-0.18 s.) The
// buffers make the record large: it lives on the heap.
constexpr std::uint32_t kSendPiece = 4u << 20;
constexpr std::uint32_t kReceivePiece = 4u << 20;
constexpr int kCmdLineBytes = 512;
constexpr int kNickBytes = 128;
constexpr int kPathBytes = 260;

struct DccTransfer {
  int m_nMode = ModeNone;
  char m_szRecvNick[kNickBytes] = {};
  char m_szSendNick[kNickBytes] = {};
  char m_szFilePath[kPathBytes] = {};
  char m_szFileName[kPathBytes] = {};
  char m_szFinalPath[kPathBytes] = {};
  char m_szSaveFolder[kPathBytes] = {};
  char m_szOfferedTempPath[kPathBytes] = {};  // the temporary folder and the offered name
  platform::File m_hFile;
  std::uint32_t m_dwAddress = 0;  // IPv4, host byte order
  std::uint32_t m_dwPort = 0;     // low 16 bits used
  std::uint64_t m_nFileSize = 0;
  std::uint32_t m_dwBlockSize = kBlockSize;
  std::uint32_t m_dwBytesRead = 0;
  std::uint64_t m_nTransferred = 0;  // the count last acknowledged, by or to the peer
  std::uint64_t m_nExistingLength = 0;
  // Set by the worker and by the buttons, read by both threads: one word.
  std::atomic<int> m_nState{StateIdle};
  platform::WindowHandle m_hHostWnd = 0;
  // Filled by each read before it is sent or written: never cleared.
  unsigned char m_abSendBuffer[kSendPiece];
  unsigned char m_abReceiveBuffer[kReceivePiece];
  // Shared between the worker and the UI thread without a lock: one word each.
  std::atomic<int> m_nIdleSeconds{0};
  std::atomic<platform::SocketHandle> m_hSocket{platform::kNoSocket};
  std::atomic<int> m_bStop{0};
  // Set by the watchdog when it wakes a worker blocked on the socket; the
  // worker then closes the socket (no other thread closes one under a call).
  std::atomic<int> m_bWoken{0};
  // Set by whichever thread reports the transfer's failure first: one failure,
  // one box, one status text (a stall's woken worker says nothing more).
  std::atomic<int> m_bEndReported{0};
  // Workers whose thread has not yet ended (Reset leaves it): the owner of
  // the record waits for none before it lets go of what they touch.
  std::atomic<int> m_nRunningWorkers{0};
  // Set until the first read of a receive has been weighed against the file.
  int m_bResumeAckPending = 0;
  ResumeState m_resume;
  // Whoever shows the transfer; set by its owner, kept by Reset.
  TransferObserver* m_pObserver = nullptr;

  TransferObserver& Observer() const { return *m_pObserver; }

  // The file is in the save folder: received now, or found whole before.
  bool Received() const {
    return m_nState == StateDone || m_nState == StateAlreadyReceived || m_nState == StateDoneKeptFound;
  }

  // Back to the values above; closes an open file. The socket word is only
  // forgotten: whoever holds a socket closes it first.
  void Reset();
};
