/*
 * Plays the chat host inside the test process, on a local socket whose name comes from the host's
 * number. A single thread accepts connections one after another; each carries one block, a 16-byte
 * header and then the data. The block is stored under the lock and answered with one byte, and
 * Messages copies the list under the same lock. The destructor stops the thread before it frees
 * the state they share.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>

#include "filecourier/test_host.h"
#include "platform/host_channel.h"

namespace tarvo_test {
namespace {

// Loops because recv may return less than asked for; false means the peer ended or failed before
// size bytes came.
bool ReadAll(int fd, unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = recv(fd, data, size, 0);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Starts at the highest byte: 00 20 00 00 gives 0x20 after the second-lowest byte and 0x2000, or
// 8192, after the lowest.
std::uint64_t LittleEndian(const unsigned char* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

}  // namespace

struct TestHost::State {
  int listener = -1;
  std::thread thread;
  mutable std::mutex lock;
  std::vector<HostMessage> messages;
  std::atomic<bool> stopping{false};
};

TestHost::TestHost() : state_(new State) {
  // The low 22 bits of the process id sit above a 10-bit counter: process 5 gives its first host 5
  // * 1024 + 1 = 5121.
  static std::atomic<unsigned> counter{0};
  // A number unique to this process and host, below 2^32 like a window handle.
  const platform::WindowHandle number =
      ((static_cast<platform::WindowHandle>(getpid()) & 0x3FFFFF) << 10) | (++counter & 0x3FF);
  const std::string name = platform::HostChannelName(number);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path[0] stays zero, which puts the name in Linux's abstract namespace: no file appears on
  // disk. The length must cover exactly the name, since trailing zeros would count as part of it.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  state_->listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (state_->listener < 0 ||
      bind(state_->listener, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      listen(state_->listener, 8) != 0) {
    // handle_ is still 0 here, so Ready() is false, and no thread has been started.
    return;
  }
  handle_ = number;
  State* state = state_;
  state_->thread = std::thread([state] {
    for (;;) {
      const int fd = accept(state->listener, nullptr, nullptr);
      if (fd < 0) return;  // closed by the destructor
      unsigned char header[16];
      if (ReadAll(fd, header, sizeof header)) {
        HostMessage message;
        message.tag = static_cast<std::uint32_t>(LittleEndian(header, 4));
        message.size = static_cast<std::uint32_t>(LittleEndian(header + 4, 4));
        message.sender = static_cast<platform::WindowHandle>(LittleEndian(header + 8, 8));
        message.data.resize(message.size);
        if (message.size <= (1u << 20) &&
            ReadAll(fd, reinterpret_cast<unsigned char*>(&message.data[0]), message.size)) {
          {
            std::lock_guard<std::mutex> guard(state->lock);
            state->messages.push_back(message);
          }
          // Sent after the block is stored, so once a sender has read this byte, Messages()
          // already holds its block.
          const unsigned char taken = 1;
          send(fd, &taken, 1, MSG_NOSIGNAL);
        }
      }
      close(fd);
    }
  });
}

TestHost::~TestHost() {
  if (state_->listener >= 0) shutdown(state_->listener, SHUT_RDWR);  // wakes the blocked accept
  if (state_->thread.joinable()) state_->thread.join();
  // Closed after the join, so the thread can't call accept on a descriptor number that has been
  // given to something else.
  if (state_->listener >= 0) close(state_->listener);
  delete state_;
}

std::vector<HostMessage> TestHost::Messages() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->messages;
}

}  // namespace tarvo_test
