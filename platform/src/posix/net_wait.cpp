#include "platform/net_wait.h"

#include <poll.h>

#include <cerrno>

namespace platform {

SocketReadiness WaitForSocket(SocketHandle socket, bool wantWrite, int timeoutMs) {
  SocketReadiness ready;
  pollfd entry{};
  entry.fd = static_cast<int>(socket);
  entry.events = static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0));
  int count;
  do {
    count = ::poll(&entry, 1, timeoutMs);
  } while (count < 0 && errno == EINTR);
  if (count < 0 || (entry.revents & POLLNVAL)) {
    ready.failed = true;
    return ready;
  }
  // A hang-up or an error is for the receive to find and report.
  ready.readable = (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  ready.writable = (entry.revents & POLLOUT) != 0;
  return ready;
}

}  // namespace platform
