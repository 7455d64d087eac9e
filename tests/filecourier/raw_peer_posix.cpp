/*
 * Drives a loopback TCP peer through POSIX sockets, as the side that listens or the side that
 * connects. The descriptors are kept in wider integers and pass through Fd at each socket call.
 * Listen must succeed before Port and Accept are of use, and the transfer calls need a connection
 * from Accept or Connect. Wake may come from another thread, with Close following once the blocked
 * call has returned.
 */
#include "filecourier/raw_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {
sockaddr_in Loopback(std::uint32_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}
// Narrowing keeps -1 as -1, so a socket that could not be made simply fails in the next call.
int Fd(std::intptr_t socket) { return static_cast<int>(socket); }
}  // namespace

RawPeer::~RawPeer() {
  Close();
  if (listening_ >= 0) close(Fd(listening_));
}

bool RawPeer::Listen() {
  listening_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (bind(Fd(listening_), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(Fd(listening_), 1) != 0 ||
      getsockname(Fd(listening_), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return false;
  port_ = ntohs(address.sin_port);
  return true;
}

bool RawPeer::Accept() {
  connection_ = accept(Fd(listening_), nullptr, nullptr);
  return connection_ >= 0;
}

bool RawPeer::Connect(std::uint32_t port) {
  connection_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(port);
  return connect(Fd(connection_), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool RawPeer::SendBytes(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(Fd(connection_), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string RawPeer::ReceiveSome(std::size_t count) {
  std::string part(count, '\0');
  ssize_t n;
  do {
    // A signal that interrupts the read is not the end of the stream, so the read is repeated. An
    // end and an error both give an empty string.
    n = recv(Fd(connection_), &part[0], count, 0);
  } while (n < 0 && errno == EINTR);
  part.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return part;
}

// Waits until a byte comes or the stream ends. A byte that comes is consumed, so this belongs
// after the last expected data.
bool RawPeer::AtEnd() {
  char c;
  ssize_t n = recv(Fd(connection_), &c, 1, 0);
  return n <= 0;
}

bool RawPeer::NothingPending() {
  char c;
  // Peeking leaves an arrived byte for the next read. An ended stream gives 0, not EAGAIN, and so
  // counts as false.
  ssize_t n = recv(Fd(connection_), &c, 1, MSG_DONTWAIT | MSG_PEEK);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void RawPeer::Reset() {
  linger hard{1, 0};
  setsockopt(Fd(connection_), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  Close();
}

void RawPeer::Wake() {
  if (connection_ >= 0) shutdown(Fd(connection_), SHUT_RDWR);
}

void RawPeer::Close() {
  if (connection_ >= 0) close(Fd(connection_));
  // Forgetting the number lets Close run again, as the destructor does, without closing a
  // descriptor that has since been given to something else.
  connection_ = -1;
}
