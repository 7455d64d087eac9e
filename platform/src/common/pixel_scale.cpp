/*
 * Resamples a picture by walking the target pixels and looking back into the source for each.
 * SourcePosition gives a fixed-point place per axis, whose high part picks a pixel and whose low 8
 * bits weigh its neighbour. Mix then blends twice across and once down.
 */
#include "common/pixel_scale.h"

#include <algorithm>

namespace platform::pixels {

namespace {

// Where a target pixel's centre falls on the source axis, in 1/256 of a pixel,
// kept on the source so that edge pixels keep their colour.
int SourcePosition(int target, int from, int to) {
  // Doubling keeps the half-pixel centre in integers, and 128 takes the source's own half pixel
  // off again. Scaling 2 pixels to 4, target 1 gives 3 * 512 / 8 - 128 = 64, a quarter of the way
  // from pixel 0 to pixel 1; target 0 gives -64, clamped to 0.
  const long long centre = (2LL * target + 1) * from * 256 / (2LL * to) - 128;
  return static_cast<int>(std::max(0LL, std::min(centre, (from - 1) * 256LL)));
}

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, int weight) {
  std::uint32_t mixed = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    // Adding 128 rounds to nearest; the weights sum to 256, so a channel stays within 255 and
    // cannot spill into the next.
    mixed |= static_cast<std::uint32_t>((ca * (256 - weight) + cb * weight + 128) >> 8) << shift;
  }
  return mixed;
}

}  // namespace

std::vector<std::uint32_t> ScaleBilinear(const std::vector<std::uint32_t>& source, int width, int height,
                                         int toWidth, int toHeight) {
  if (width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0 ||
      source.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return {};
  }
  std::vector<std::uint32_t> scaled(static_cast<std::size_t>(toWidth) * static_cast<std::size_t>(toHeight));
  for (int y = 0; y < toHeight; ++y) {
    const int sy = SourcePosition(y, height, toHeight);
    // On the last row y1 falls back to y0, which keeps the read inside the source.
    const int y0 = sy >> 8, y1 = std::min(y0 + 1, height - 1), wy = sy & 0xFF;
    for (int x = 0; x < toWidth; ++x) {
      const int sx = SourcePosition(x, width, toWidth);
      const int x0 = sx >> 8, x1 = std::min(x0 + 1, width - 1), wx = sx & 0xFF;
      const std::uint32_t top = Mix(source[y0 * width + x0], source[y0 * width + x1], wx);
      const std::uint32_t bottom = Mix(source[y1 * width + x0], source[y1 * width + x1], wx);
      scaled[static_cast<std::size_t>(y) * toWidth + x] = Mix(top, bottom, wy);
    }
  }
  return scaled;
}

}  // namespace platform::pixels
