#pragma once
// A send offers the machine's own address, which the receiving side then
// connects to. Tests may only reach loopback addresses, so on a machine whose
// host name resolves elsewhere those tests skip instead of leaving loopback.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/net.h"

namespace tarvo_test {
inline bool OwnAddressIsLoopback() {
  std::uint32_t address = 0;
  return platform::OwnIPv4Address(address) && (address >> 24) == 127;
}
}  // namespace tarvo_test

#define TARVO_SKIP_UNLESS_OWN_ADDRESS_IS_LOOPBACK()                                         \
  do {                                                                                      \
    if (!tarvo_test::OwnAddressIsLoopback())                                                \
      GTEST_SKIP() << "the host name does not resolve to a loopback address; offers would " \
                      "carry an address this test may not connect to";                     \
  } while (0)
