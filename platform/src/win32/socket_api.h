#pragma once
// Windows Sockets 1.1 under the names the shared socket code (common/net.cpp)
// uses; the POSIX half has a header of this name for BSD sockets.
#include "win32/windows_support.h"
#include <winsock.h>

namespace platform::sockets {
using Native = SOCKET;
using AddressLength = int;

// A blocking connect.
inline bool Connect(Native socket, const sockaddr_in& peer) {
  return ::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
}
}  // namespace platform::sockets
