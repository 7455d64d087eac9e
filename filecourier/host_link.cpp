#include "filecourier/host_link.h"

#include <cstring>

#include "filecourier/transfer_dialog.h"
#include "platform/host_channel.h"

namespace {

// The line, cut at 511 bytes, then a NUL; the rest zero.
void FillHostLineBlock(const char* line, char (&block)[kHostLineBytes]) {
  std::memset(block, 0, sizeof block);
  if (!line) return;
  std::size_t length = 0;
  while (length < kHostLineBytes - 1 && line[length] != '\0') ++length;
  std::memcpy(block, line, length);
}

}  // namespace

void TransferDialog::SendHostLine(const char* line) {
  char block[kHostLineBytes];
  FillHostLineBlock(line, block);
  // The host's answer means nothing to us; a host that is gone shows as a peer
  // that never connects, which the watchdog ends.
  platform::SendToHost(m_transfer.m_hHostWnd, Handle(), kHostLineTag, block, kHostLineBytes);
}
