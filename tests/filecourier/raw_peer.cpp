/*
 * Plays one end of a TCP connection on loopback with blocking socket calls. A sender calls Listen,
 * passes Port on and then calls Accept; a receiver calls Connect; after that both use the same
 * send and receive calls on connection_. A descriptor of -1 means none, and the destructor closes
 * whatever is still open, also after a failed set-up.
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
}  // namespace

RawPeer::~RawPeer() {
  Close();
  if (listening_ >= 0) close(listening_);
}

bool RawPeer::Listen() {
  listening_ = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system pick a free port; getsockname then writes the chosen one into address.
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listening_, 1) != 0 ||
      getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return false;
  port_ = ntohs(address.sin_port);
  return true;
}

bool RawPeer::Accept() {
  connection_ = accept(listening_, nullptr, nullptr);
  return connection_ >= 0;
}

bool RawPeer::Connect(std::uint32_t port) {
  connection_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(port);
  return connect(connection_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool RawPeer::SendBytes(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // peer into an error instead of a SIGPIPE that would end the test process.
    ssize_t n = send(connection_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string RawPeer::ReceiveBytes(std::size_t count) {
  std::string bytes;
  while (bytes.size() < count) {
    // TCP keeps no message borders, so pieces are joined; asking only for what is missing leaves
    // later bytes in the stream.
    std::string part = ReceiveSome(count - bytes.size());
    if (part.empty()) break;
    bytes += part;
  }
  return bytes;
}

std::string RawPeer::ReceiveSome(std::size_t count) {
  std::string part(count, '\0');
  ssize_t n;
  do {
    n = recv(connection_, &part[0], count, 0);
  } while (n < 0 && errno == EINTR);
  part.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return part;
}

// The count travels high byte first: 8192 is sent as 00 00 20 00.
bool RawPeer::SendAck(std::uint32_t value) {
  const unsigned char ack[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  return SendBytes(std::string(reinterpret_cast<const char*>(ack), 4));
}

bool RawPeer::ReceiveAck(std::uint32_t& value) {
  std::string ack = ReceiveBytes(4);
  if (ack.size() != 4) return false;
  value = 0;
  // The unsigned loop variable keeps bytes above 127 from being sign-extended into the higher
  // bits.
  for (unsigned char c : ack) value = (value << 8) | c;
  return true;
}

bool RawPeer::AtEnd() {
  char c;
  ssize_t n = recv(connection_, &c, 1, 0);
  return n <= 0;
}

bool RawPeer::NothingPending() {
  char c;
  ssize_t n = recv(connection_, &c, 1, MSG_DONTWAIT);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void RawPeer::Reset() {
  // Lingering on with a time of zero makes close drop unsent data and send a reset, so it must be
  // set before Close.
  linger hard{1, 0};
  setsockopt(connection_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  Close();
}

void RawPeer::Wake() {
  // Only shuts the stream down: the descriptor stays taken, so its number cannot be reused while
  // another thread is still in a call on it.
  if (connection_ >= 0) shutdown(connection_, SHUT_RDWR);
}

void RawPeer::Close() {
  if (connection_ >= 0) close(connection_);
  connection_ = -1;
}
