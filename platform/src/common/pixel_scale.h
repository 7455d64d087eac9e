#pragma once
// A picture scaled to another size with bilinear filtering: each pixel of the
// result mixes the four source pixels around its centre, so that a skin grown
// for a larger display stays smooth instead of blocky.
#include <cstdint>
#include <vector>

namespace platform::pixels {

// Pixels of four 8-bit channels, rows from the top, width * height of them.
// An empty result for an empty or mis-sized source or target.
std::vector<std::uint32_t> ScaleBilinear(const std::vector<std::uint32_t>& source, int width, int height,
                                         int toWidth, int toHeight);

}  // namespace platform::pixels
