#include "platform/host_channel.h"

namespace platform {

bool SendToHost(WindowHandle host, WindowHandle sender, std::uint32_t tag, const void* block,
                std::uint32_t size) {
  if (host == 0) return false;
  // WM_COPYDATA, sent: returns once the host's window procedure has handled it.
  SendCopyData(host, sender, tag, block, size);
  return true;
}

}  // namespace platform
