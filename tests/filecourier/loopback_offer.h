#pragma once
// Sends in tests offer 127.0.0.1, whatever the machine's host name resolves
// to: the receiving side may only connect to loopback.
#include <cstdint>

#include "filecourier/own_address.h"

namespace tarvo_test {
inline void OfferLoopbackAddress() {
  SetOwnAddressLookup([](std::uint32_t& address) {
    address = 0x7F000001u;
    return true;
  });
}
}  // namespace tarvo_test
