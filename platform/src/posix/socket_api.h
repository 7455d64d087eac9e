#pragma once
// The BSD socket calls under the names the shared socket code (common/net.cpp)
// uses; the Win32 half has a header of this name for Windows Sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::sockets {
using Native = int;
using AddressLength = socklen_t;
}  // namespace platform::sockets
