// The skin's scaling: smooth between pixels, exact on flat areas and edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/pixel_scale.h"

namespace {

using platform::pixels::ScaleBilinear;

TEST(PixelScale, AFlatPictureStaysFlatAtEveryScale) {
  const std::vector<std::uint32_t> flat(6 * 4, 0xFF3366CCu);
  for (const auto& size : {std::pair<int, int>{6, 4}, {8, 5}, {9, 6}, {12, 8}, {3, 2}}) {
    const auto scaled = ScaleBilinear(flat, 6, 4, size.first, size.second);
    ASSERT_EQ(scaled.size(), static_cast<std::size_t>(size.first * size.second));
    for (std::uint32_t pixel : scaled) EXPECT_EQ(pixel, 0xFF3366CCu);
  }
}

TEST(PixelScale, AnEdgeGrowsWithAMixedStepNotABlock) {
  // Black then white, doubled: the outer pixels keep their colour, the two
  // beside the edge are mixed, each channel alike.
  const auto scaled = ScaleBilinear({0xFF000000u, 0xFFFFFFFFu}, 2, 1, 4, 1);
  ASSERT_EQ(scaled.size(), 4u);
  EXPECT_EQ(scaled[0], 0xFF000000u);
  EXPECT_EQ(scaled[3], 0xFFFFFFFFu);
  EXPECT_EQ(scaled[1], 0xFF404040u);
  EXPECT_EQ(scaled[2], 0xFFBFBFBFu);
}

TEST(PixelScale, NothingForASourceOfTheWrongSize) {
  EXPECT_TRUE(ScaleBilinear({1, 2, 3}, 2, 2, 4, 4).empty());
  EXPECT_TRUE(ScaleBilinear({1, 2, 3, 4}, 2, 2, 0, 4).empty());
}

}  // namespace
