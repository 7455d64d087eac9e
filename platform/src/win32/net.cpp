#include "platform/net.h"

#include "win32/windows_support.h"
#include <winsock.h>

#include <cstring>
#include <mutex>

#include "common/socket_lock.h"

namespace platform {

NetSession::~NetSession() { Stop(); }

bool NetSession::Start() {
  if (started_) return true;
  WSADATA data;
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

bool BindAnyPort(SocketHandle socket) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  return ::bind(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

bool LocalPort(SocketHandle socket, std::uint32_t& port) {
  sockaddr_in local{};
  int length = sizeof local;
  if (::getsockname(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
  port = ntohs(local.sin_port);
  return true;
}

bool Listen(SocketHandle socket, int backlog) { return ::listen(static_cast<SOCKET>(socket), backlog) == 0; }

SocketHandle AcceptConnection(SocketHandle listening) {
  SOCKET s = ::accept(static_cast<SOCKET>(listening), nullptr, nullptr);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}

bool ConnectIPv4(SocketHandle socket, std::uint32_t address, std::uint16_t port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = htonl(address);
  peer.sin_port = htons(port);
  return ::connect(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
}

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

namespace {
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
}  // namespace

bool OwnIPv4Address(std::uint32_t& address) {
  char name[256] = {};
  if (::gethostname(name, 255) != 0) return false;
  name[255] = '\0';
  return LookUpIPv4(name, address);
}

bool ConnectOnce(const std::string& host, std::uint16_t port) {
  NetSession session;
  if (!session.Start()) return false;
  std::uint32_t address = 0;
  if (!LookUpIPv4(host.c_str(), address)) return false;
  SocketHandle socket = OpenStreamSocket();
  if (socket == kNoSocket) return false;
  bool connected = ConnectIPv4(socket, address, port);
  CloseSocket(socket);
  return connected;
}

}  // namespace platform
