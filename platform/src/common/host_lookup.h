#pragma once
// Each half's name lookup, for the socket calls they share.
#include <cstdint>

namespace platform::sockets {

// The first IPv4 address of a host name, in host byte order.
bool LookUpIPv4(const char* host, std::uint32_t& address);

}  // namespace platform::sockets
