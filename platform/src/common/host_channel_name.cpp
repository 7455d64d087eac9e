/*
 * Derives a channel name from the window handle in decimal: handle 31 gives "kelvora-host-31".
 */
#include <string>

#include "platform/host_channel.h"

namespace platform {
std::string HostChannelName(WindowHandle host) { return "kelvora-host-" + std::to_string(host); }
}  // namespace platform
