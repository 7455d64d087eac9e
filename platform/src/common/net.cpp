// The socket calls that read the same on both halves; the half's socket_api.h
// (on the include path of its build) gives the system's headers and types.
#include "platform/net.h"

#include "common/host_lookup.h"
#include "socket_api.h"

namespace platform {
namespace {

sockets::Native AsNative(SocketHandle socket) { return static_cast<sockets::Native>(socket); }

// An IPv4 address and port, both given in host byte order.
sockaddr_in IPv4(std::uint32_t address, std::uint16_t port) {
  // Zeroed first, so the structure's padding bytes hold no stray data.
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_addr.s_addr = htonl(address);
  result.sin_port = htons(port);
  return result;
}

}  // namespace

// Port 0 lets the system choose a free port, on every local interface; LocalPort then tells which
// one it chose.
bool BindAnyPort(SocketHandle socket) {
  sockaddr_in local = IPv4(INADDR_ANY, 0);
  return ::bind(AsNative(socket), reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

// On failure port keeps its old value.
bool LocalPort(SocketHandle socket, std::uint32_t& port) {
  sockaddr_in local{};
  sockets::AddressLength length = sizeof local;
  if (::getsockname(AsNative(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
  port = ntohs(local.sin_port);
  return true;
}

bool Listen(SocketHandle socket, int backlog) { return ::listen(AsNative(socket), backlog) == 0; }

bool ConnectIPv4(SocketHandle socket, std::uint32_t address, std::uint16_t port) {
  return sockets::Connect(AsNative(socket), IPv4(address, port));
}

// Turns off Nagle's algorithm, so small writes go out at once instead of waiting for earlier data
// to be acknowledged.
bool SendWithoutDelay(SocketHandle socket) {
  const int on = 1;
  return ::setsockopt(AsNative(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

// Both sizes are tried even when the first fails, so false can still mean that one of them was
// changed.
bool SetSocketBuffers(SocketHandle socket, int bytes) {
  const char* const value = reinterpret_cast<const char*>(&bytes);
  const bool send = ::setsockopt(AsNative(socket), SOL_SOCKET, SO_SNDBUF, value, sizeof bytes) == 0;
  const bool receive = ::setsockopt(AsNative(socket), SOL_SOCKET, SO_RCVBUF, value, sizeof bytes) == 0;
  return send && receive;
}

bool OwnIPv4Address(std::uint32_t& address) {
  char name[256] = {};
  // gethostname may leave a cut-off name without its NUL; passing 255 keeps the last byte free for
  // one.
  if (::gethostname(name, 255) != 0) return false;
  name[255] = '\0';
  return sockets::LookUpIPv4(name, address);
}

// Tests whether the host accepts a connection on the port; no data is sent. False covers every
// failure, from the lookup to the connect itself.
bool ConnectOnce(const std::string& host, std::uint16_t port) {
  // Comes before the lookup because Winsock must be started before any other socket call.
  NetSession session;
  if (!session.Start()) return false;
  std::uint32_t address = 0;
  if (!sockets::LookUpIPv4(host.c_str(), address)) return false;
  SocketHandle socket = OpenStreamSocket();
  if (socket == kNoSocket) return false;
  bool connected = ConnectIPv4(socket, address, port);
  // Closed whether or not the connect succeeded, so the socket is not leaked.
  CloseSocket(socket);
  return connected;
}

}  // namespace platform
