#pragma once
// Waiting on one socket for what it can do next, so that one thread can keep
// sending and still take the peer's answers as they come.
#include "platform/net.h"

namespace platform {

struct SocketReadiness {
  bool readable = false;  // data, the end of the stream or an error: a receive will not block
  bool writable = false;  // room to send (only when asked for)
  bool failed = false;    // the wait itself failed, e.g. the socket was closed
};

// Waits at most timeoutMs for the socket to become readable or, when
// wantWrite, writable; all flags clear when the time ran out.
SocketReadiness WaitForSocket(SocketHandle socket, bool wantWrite, int timeoutMs);

}  // namespace platform
