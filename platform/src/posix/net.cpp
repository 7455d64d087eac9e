#include "platform/net.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/socket_lock.h"

namespace platform {

NetSession::~NetSession() { Stop(); }
bool NetSession::Start() {
  started_ = true;
  return true;
}
void NetSession::Stop() { started_ = false; }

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

bool BindAnyPort(SocketHandle socket) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  return ::bind(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

bool LocalPort(SocketHandle socket, std::uint32_t& port) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
  port = ntohs(local.sin_port);
  return true;
}

bool Listen(SocketHandle socket, int backlog) { return ::listen(static_cast<int>(socket), backlog) == 0; }

SocketHandle AcceptConnection(SocketHandle listening) {
  int fd;
  do {
    fd = ::accept(static_cast<int>(listening), nullptr, nullptr);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? kNoSocket : fd;
}

bool ConnectIPv4(SocketHandle socket, std::uint32_t address, std::uint16_t port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = htonl(address);
  peer.sin_port = htons(port);
  return ::connect(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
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

namespace {
// The first IPv4 address of a host name, in host byte order.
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
}  // namespace

bool OwnIPv4Address(std::uint32_t& address) {
  char name[256] = {};
  if (::gethostname(name, 255) != 0) return false;
  name[255] = '\0';
  return LookUpIPv4(name, address);
}

bool ConnectOnce(const std::string& host, std::uint16_t port) {
  std::uint32_t address = 0;
  if (!LookUpIPv4(host.c_str(), address)) return false;
  SocketHandle socket = OpenStreamSocket();
  if (socket == kNoSocket) return false;
  bool connected = ConnectIPv4(socket, address, port);
  CloseSocket(socket);
  return connected;
}

}  // namespace platform
