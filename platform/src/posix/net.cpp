#include "platform/net.h"

#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "common/host_lookup.h"
#include "common/socket_lock.h"
#include "posix/socket_api.h"

namespace platform {

// Nothing to start on POSIX.
NetSession::~NetSession() { Stop(); }
bool NetSession::Start() { return true; }
void NetSession::Stop() {}

SocketHandle OpenStreamSocket() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  return fd < 0 ? kNoSocket : fd;
}

void CloseSocket(SocketHandle socket) {
  if (socket == kNoSocket) return;
  std::lock_guard<std::mutex> hold(SocketLock());
  ::shutdown(static_cast<int>(socket), SHUT_RDWR);
  ::close(static_cast<int>(socket));
}

// A shut-down socket ends a blocked accept() or recv() at once; close() alone
// would not on Linux, and would free the descriptor under the blocked call.
void WakeSocket(std::atomic<SocketHandle>& word) {
  std::lock_guard<std::mutex> hold(SocketLock());
  const SocketHandle socket = word.load();
  if (socket != kNoSocket) ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

SocketHandle AcceptConnection(SocketHandle listening) {
  int fd;
  do {
    fd = ::accept(static_cast<int>(listening), nullptr, nullptr);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? kNoSocket : fd;
}

int ReceiveSome(SocketHandle socket, void* buffer, int count) {
  if (count <= 0) return 0;
  ssize_t got;
  do {
    got = ::recv(static_cast<int>(socket), buffer, static_cast<size_t>(count), 0);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<int>(got);
}

int SendSome(SocketHandle socket, const void* buffer, int count) {
  if (count <= 0) return 0;
  ssize_t sent;
  do {
    // A peer that has gone must give an error here, not a SIGPIPE.
    sent = ::send(static_cast<int>(socket), buffer, static_cast<size_t>(count), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent < 0 ? -1 : static_cast<int>(sent);
}

namespace sockets {

bool LookUpIPv4(const char* host, std::uint32_t& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return true;
}

}  // namespace sockets
}  // namespace platform
