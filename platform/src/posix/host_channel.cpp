/*
 * Delivers one tagged block to the host's abstract Unix socket and reports whether it was
 * acknowledged. SendToHost opens a fresh connection per call, sends a 16-byte little-endian header
 * (tag, size, sender) with the block behind it, then blocks for one byte in return. Only that byte
 * makes the result true.
 */
#include "platform/host_channel.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace platform {
namespace {

void PutLittleEndian(unsigned char* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool SendEverything(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace

bool SendToHost(WindowHandle host, WindowHandle sender, std::uint32_t tag, const void* block,
                std::uint32_t size) {
  if (host == 0) return false;
  const std::string name = HostChannelName(host);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + 1, name.data(), name.size());  // abstract: leading NUL
  // An abstract name is every byte this length covers, so the unused rest of sun_path must stay
  // out: a 10-byte name gives 2 + 1 + 10 = 13.
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  if (ok) {
    std::vector<unsigned char> frame(16 + size);
    PutLittleEndian(&frame[0], tag, 4);
    PutLittleEndian(&frame[4], size, 4);
    PutLittleEndian(&frame[8], sender, 8);
    if (size > 0) std::memcpy(&frame[16], block, size);
    ok = SendEverything(fd, frame.data(), frame.size());
  }
  if (ok) {
    unsigned char taken = 0;
    ssize_t got;
    do {
      got = recv(fd, &taken, 1, 0);
    } while (got < 0 && errno == EINTR);
    // A peer that closes without answering makes recv return 0, which counts as failure just as an
    // error does.
    ok = got == 1;
  }
  close(fd);
  return ok;
}

}  // namespace platform
