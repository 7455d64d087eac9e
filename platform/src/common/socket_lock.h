#pragma once
// One lock for closing and waking sockets, so that a wake never reaches a
// descriptor that was closed (and perhaps reused) under it.
#include <mutex>

namespace platform {

std::mutex& SocketLock();

}  // namespace platform
