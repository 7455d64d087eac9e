/*
 * A bare TCP endpoint on the loopback address for tests, written straight on Winsock. One instance
 * takes either role: Listen picks a port and Accept takes the caller, or Connect goes out to a
 * given port. Both roles end with connection_, which the send, receive and close methods work on.
 * Close ends just that connection; the listening socket stays open until the destructor.
 */
#include "filecourier/raw_peer.h"

#include <winsock2.h>

namespace {
sockaddr_in Loopback(std::uint32_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  return address;
}
SOCKET Handle(std::intptr_t socket) { return static_cast<SOCKET>(socket); }
// INVALID_SOCKET has all bits set, so a failed socket() cast to std::intptr_t equals this value
// too.
constexpr std::intptr_t kNone = -1;
}  // namespace

RawPeer::~RawPeer() {
  Close();
  if (listening_ != kNone) closesocket(Handle(listening_));
}

bool RawPeer::Listen() {
  if (!net_.Start()) return false;
  listening_ = static_cast<std::intptr_t>(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address = Loopback(0);
  int length = sizeof address;
  // Binding to port 0 lets the system pick a free port; getsockname then writes the chosen one
  // back into address, from where port_ is read.
  if (bind(Handle(listening_), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(Handle(listening_), 1) != 0 ||
      getsockname(Handle(listening_), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return false;
  port_ = ntohs(address.sin_port);
  return true;
}

bool RawPeer::Accept() {
  const SOCKET accepted = accept(Handle(listening_), nullptr, nullptr);
  connection_ = accepted == INVALID_SOCKET ? kNone : static_cast<std::intptr_t>(accepted);
  return connection_ != kNone;
}

bool RawPeer::Connect(std::uint32_t port) {
  if (!net_.Start()) return false;
  connection_ = static_cast<std::intptr_t>(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address = Loopback(port);
  return connect(Handle(connection_), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool RawPeer::SendBytes(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const int n = send(Handle(connection_), bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (n <= 0) return false;
    // send may take just part of the bytes, so the loop goes on from the first one not yet taken.
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string RawPeer::ReceiveSome(std::size_t count) {
  std::string part(count, '\0');
  const int n = recv(Handle(connection_), &part[0], static_cast<int>(count), 0);
  // The result may be shorter than count, and it is empty for a closed connection and for an error
  // alike.
  part.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return part;
}

// Blocks until a byte, the end or an error arrives; a byte that does arrive is consumed.
bool RawPeer::AtEnd() {
  char c;
  return recv(Handle(connection_), &c, 1, 0) <= 0;
}

bool RawPeer::NothingPending() {
  u_long waiting = 0;
  return ioctlsocket(Handle(connection_), FIONREAD, &waiting) == 0 && waiting == 0;
}

void RawPeer::Reset() {
  // Lingering on with a timeout of 0 makes closesocket abort the connection with a reset instead
  // of an orderly end, so the option has to be set before Close.
  linger hard{1, 0};
  setsockopt(Handle(connection_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  Close();
}

void RawPeer::Wake() {
  // Shutting down makes a recv blocked in another thread return, while the handle stays valid
  // until Close.
  if (connection_ != kNone) shutdown(Handle(connection_), SD_BOTH);
}

void RawPeer::Close() {
  if (connection_ != kNone) closesocket(Handle(connection_));
  connection_ = kNone;
}
