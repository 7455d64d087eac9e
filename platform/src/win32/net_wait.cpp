/*
 * Waits with select until a socket can be read or, if wanted, written, or until the time is up.
 */
#include "platform/net_wait.h"

#include "win32/windows_support.h"
#include <winsock.h>

namespace platform {

SocketReadiness WaitForSocket(SocketHandle socket, bool wantWrite, int timeoutMs) {
  SocketReadiness ready;
  const SOCKET s = static_cast<SOCKET>(socket);
  fd_set readers, writers, failures;
  FD_ZERO(&readers);
  FD_ZERO(&writers);
  FD_ZERO(&failures);
  FD_SET(s, &readers);
  FD_SET(s, &failures);
  if (wantWrite) FD_SET(s, &writers);
  timeval limit;
  // 1500 ms becomes 1 s and 500000 microseconds.
  limit.tv_sec = timeoutMs / 1000;
  limit.tv_usec = (timeoutMs % 1000) * 1000;
  // Winsock ignores the first argument. On a timeout the sets come back empty, so both flags end
  // up false.
  const int count = ::select(0, &readers, wantWrite ? &writers : nullptr, &failures, &limit);
  if (count == SOCKET_ERROR) {
    ready.failed = true;
    return ready;
  }
  // A failure is for the receive to find and report.
  ready.readable = FD_ISSET(s, &readers) || FD_ISSET(s, &failures);
  ready.writable = wantWrite && FD_ISSET(s, &writers);
  return ready;
}

}  // namespace platform
