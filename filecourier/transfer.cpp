/*
 * Returns the transfer record to its starting values one field at a time, so a field added to
 * DccTransfer needs its own line here.
 */
#include "filecourier/transfer.h"

#include <cstring>

void DccTransfer::Reset() {
  m_nMode = ModeNone;
  std::memset(m_szRecvNick, 0, sizeof m_szRecvNick);
  std::memset(m_szSendNick, 0, sizeof m_szSendNick);
  std::memset(m_szFilePath, 0, sizeof m_szFilePath);
  std::memset(m_szFileName, 0, sizeof m_szFileName);
  std::memset(m_szFinalPath, 0, sizeof m_szFinalPath);
  std::memset(m_szSaveFolder, 0, sizeof m_szSaveFolder);
  std::memset(m_szOfferedTempPath, 0, sizeof m_szOfferedTempPath);
  m_hFile.Close();
  m_dwAddress = 0;
  m_dwPort = 0;
  m_nFileSize = 0;
  m_dwBlockSize = kBlockSize;
  m_dwBytesRead = 0;
  m_nTransferred = 0;
  m_nExistingLength = 0;
  m_nState = StateIdle;
  m_hHostWnd = 0;
  m_nIdleSeconds = 0;
  m_hSocket = platform::kNoSocket;
  // A stop request not yet seen is lost here, so a worker still running would miss it.
  m_bStop = 0;
  m_bWoken = 0;
  m_bEndReported = 0;
  m_bResumeAckPending = 0;
  m_resume.Reset();
}
