/*
 * Wraps Winsock: starts and stops it, opens, accepts, reads, writes and closes stream sockets, and
 * looks up IPv4 addresses. NetSession must have started Winsock before the socket functions can
 * work. CloseSocket and WakeSocket take the same SocketLock, so one thread can end another's
 * blocked call without the socket being closed under it by CloseSocket.
 */
#include "platform/net.h"

#include <cstring>
#include <mutex>

#include "common/host_lookup.h"
#include "common/socket_lock.h"
#include "win32/socket_api.h"

namespace platform {

NetSession::~NetSession() { Stop(); }

bool NetSession::Start() {
  if (started_) return true;
  WSADATA data;
  // Asks for Winsock 1.1. The system counts startups, so started_ pairs one success with one
  // WSACleanup.
  started_ = WSAStartup(0x0101, &data) == 0;
  return started_;
}

void NetSession::Stop() {
  if (!started_) return;
  WSACleanup();
  started_ = false;
}

SocketHandle OpenStreamSocket() {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}

void CloseSocket(SocketHandle socket) {
  if (socket == kNoSocket) return;
  std::lock_guard<std::mutex> hold(SocketLock());
  ::shutdown(static_cast<SOCKET>(socket), 2);  // SD_BOTH
  ::closesocket(static_cast<SOCKET>(socket));
}

void WakeSocket(std::atomic<SocketHandle>& word) {
  std::lock_guard<std::mutex> hold(SocketLock());
  SocketHandle socket = word.load();
  // A failed exchange puts the owner's new socket into the local variable, and the loop then
  // examines that one.
  while (socket != kNoSocket) {
    int listening = 0;
    int size = sizeof listening;
    const bool isListening = ::getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_ACCEPTCONN,
                                          reinterpret_cast<char*>(&listening), &size) == 0 && listening;
    if (!isListening) {
      ::shutdown(static_cast<SOCKET>(socket), 2);  // SD_BOTH
      return;
    }
    // A shut-down does not end a blocked accept here; closing does. The socket
    // is taken from its owner first, unless the owner has just replaced it.
    if (word.compare_exchange_strong(socket, kNoSocket)) {
      ::closesocket(static_cast<SOCKET>(socket));
      return;
    }
  }
}

SocketHandle AcceptConnection(SocketHandle listening) {
  SOCKET s = ::accept(static_cast<SOCKET>(listening), nullptr, nullptr);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}

// A result of 0 for a positive count means the peer has closed its side.
int ReceiveSome(SocketHandle socket, void* buffer, int count) {
  if (count <= 0) return 0;
  int got = ::recv(static_cast<SOCKET>(socket), static_cast<char*>(buffer), count, 0);
  return got == SOCKET_ERROR ? -1 : got;
}

int SendSome(SocketHandle socket, const void* buffer, int count) {
  if (count <= 0) return 0;
  int sent = ::send(static_cast<SOCKET>(socket), static_cast<const char*>(buffer), count, 0);
  return sent == SOCKET_ERROR ? -1 : sent;
}

namespace sockets {

bool LookUpIPv4(const char* host, std::uint32_t& address) {
  hostent* entry = ::gethostbyname(host);
  if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list ||
      !entry->h_addr_list[0])
    return false;
  in_addr first;
  memcpy(&first, entry->h_addr_list[0], 4);
  address = ntohl(first.s_addr);
  return true;
}

}  // namespace sockets
}  // namespace platform
