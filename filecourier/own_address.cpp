/*
 * Asks the installed lookup, or the platform's when none is set; one atomic read makes the pointer
 * tested the one called.
 */
#include "filecourier/own_address.h"

#include <atomic>

#include "platform/net.h"

namespace {
std::atomic<OwnAddressLookup> g_lookup{nullptr};
}  // namespace

void SetOwnAddressLookup(OwnAddressLookup lookup) { g_lookup = lookup; }

bool OwnAddress(std::uint32_t& address) {
  const OwnAddressLookup lookup = g_lookup;
  return lookup ? lookup(address) : platform::OwnIPv4Address(address);
}
