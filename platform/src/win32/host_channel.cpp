#include "platform/host_channel.h"

#include "win32/windows_support.h"

namespace platform {

bool SendToHost(WindowHandle host, WindowHandle sender, std::uint32_t tag, const void* block,
                std::uint32_t size) {
  if (host == 0) return false;
  COPYDATASTRUCT data{};
  data.dwData = tag;
  data.cbData = size;
  data.lpData = const_cast<void*>(block);
  SendWindowMessage(host, kMsgCopyData, sender, reinterpret_cast<std::intptr_t>(&data));
  return true;
}

}  // namespace platform
