/*
 * Listens on a Unix socket and, on one background thread, takes one message per connection: a
 * 16-byte header, a block of text, then a one-byte answer. Lines that pass the checks join a list
 * under a mutex, and a condition variable wakes a waiting test. The destructor sets the stop flag,
 * joins the thread and closes the socket last, because the thread still polls it.
 */
#include "dcc/chat_host.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>

#include "platform/host_channel.h"

namespace {

constexpr std::uint32_t kHostLineTag = 1924;
constexpr std::uint32_t kHostLineBytes = 512;

// A stream may deliver a message in pieces, so this loops until size bytes are in; an early end or
// an error gives false.
bool ReadEverything(int fd, unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = recv(fd, data, size, 0);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

std::uint64_t LittleEndian(const unsigned char* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

}  // namespace

ChatHost::ChatHost() {
  static std::atomic<unsigned> counter{0};
  // Process 4321 numbers its first host 4321001, its second 4321002.
  number_ = static_cast<platform::WindowHandle>(getpid()) * 1000u + ++counter;
  const std::string name = platform::HostChannelName(number_);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zero byte left in front puts the name in Linux's abstract namespace, so no file needs
  // removing. The length passed to bind counts that byte but no trailing NUL.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(listening_, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(listening_, 4) == 0)
    thread_ = std::thread([this] { Serve(); });
}

ChatHost::~ChatHost() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  close(listening_);
}

void ChatHost::Serve() {
  while (!stopping_) {
    pollfd p{listening_, POLLIN, 0};
    // The timeout lets an idle loop notice the stop flag within about 100 ms.
    if (poll(&p, 1, 100) <= 0) continue;
    const int fd = accept(listening_, nullptr, nullptr);
    if (fd < 0) continue;
    unsigned char header[16];
    if (ReadEverything(fd, header, sizeof header)) {
      const std::uint32_t tag = static_cast<std::uint32_t>(LittleEndian(header, 4));
      const std::uint32_t size = static_cast<std::uint32_t>(LittleEndian(header + 4, 4));
      std::vector<unsigned char> block(size);
      if (size <= 65536 && ReadEverything(fd, block.data(), size) && tag == kHostLineTag && size == kHostLineBytes) {
        const char* text = reinterpret_cast<const char*>(block.data());
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(text, strnlen(text, size));
        arrived_.notify_all();
      }
      // Sent after any header and block that were handled, even if the line was not kept, so the
      // sender is not left waiting.
      const unsigned char taken = 1;
      send(fd, &taken, 1, MSG_NOSIGNAL);
    }
    close(fd);
  }
}

std::vector<std::string> ChatHost::Lines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

bool ChatHost::WaitForLines(std::size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return lines_.size() >= count; });
}
