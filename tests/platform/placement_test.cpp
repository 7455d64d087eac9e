// Where a window goes when it is centred on another and kept on the screen.
#include <gtest/gtest.h>

#include "common/placement.h"

namespace {

using platform::placement::CentredWithin;
using platform::placement::Rect;

TEST(Placement, CentredOnItsOwnerAndKeptInsideTheWorkArea) {
  const Rect area = {0, 0, 1024, 738};
  const Rect chooser = {0, 0, 560, 420};  // where the system put it: only its size counts
  struct Case {
    const char* name;
    Rect around;
    Rect expected;
  };
  const Case cases[] = {
      {"owner in the middle", {312, 169, 712, 569}, {232, 159, 792, 579}},
      {"owner at the top-left corner", {0, 0, 300, 200}, {0, 0, 560, 420}},
      {"owner at the bottom-right corner", {800, 600, 1024, 738}, {464, 318, 1024, 738}},
      {"owner the whole area", area, {232, 159, 792, 579}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect placed = CentredWithin(chooser, c.around, area);
    EXPECT_EQ(placed.left, c.expected.left);
    EXPECT_EQ(placed.top, c.expected.top);
    EXPECT_EQ(placed.right, c.expected.right);
    EXPECT_EQ(placed.bottom, c.expected.bottom);
  }
}

TEST(Placement, AWindowLargerThanTheAreaKeepsItsTopLeftThere) {
  const Rect placed = CentredWithin({0, 0, 1200, 900}, {100, 100, 300, 300}, {0, 30, 1024, 768});
  EXPECT_EQ(placed.left, 0);
  EXPECT_EQ(placed.top, 30);
  EXPECT_EQ(placed.right, 1200);
  EXPECT_EQ(placed.bottom, 930);
}

}  // namespace
