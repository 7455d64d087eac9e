#pragma once
// The BSD socket calls under the names the shared socket code (common/net.cpp)
// uses; the Win32 half has a header of this name for Windows Sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform::sockets {
using Native = int;
using AddressLength = socklen_t;

// A blocking connect. One that a signal interrupts goes on in the background
// (asking again would only say so): its end is waited for and its result read.
inline bool Connect(Native socket, const sockaddr_in& peer) {
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) return true;
  if (errno != EINTR) return false;
  pollfd wait{socket, POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&wait, 1, -1);
  } while (ready < 0 && errno == EINTR);
  int error = 0;
  socklen_t length = sizeof error;
  return ready == 1 && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}
}  // namespace platform::sockets
