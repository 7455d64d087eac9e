#pragma once
// The address a send offers: the machine's own, the first address of its host
// name. Tests point it at a loopback address, the only kind they may reach.
#include <cstdint>

using OwnAddressLookup = bool (*)(std::uint32_t& address);
// nullptr: the system's lookup.
void SetOwnAddressLookup(OwnAddressLookup lookup);
// Host byte order; false when the address cannot be had.
bool OwnAddress(std::uint32_t& address);
