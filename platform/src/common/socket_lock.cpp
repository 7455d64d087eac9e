/*
 * Holds the shared mutex, built on the first call and thread-safely.
 */
#include "common/socket_lock.h"

namespace platform {

std::mutex& SocketLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace platform
