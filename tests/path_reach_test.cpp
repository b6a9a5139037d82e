// The reach table against the path itself: every order that draws, run to its
// end, must reach exactly as far as the table says. 2^30 iterations for order
// 25, so a test of its own, labelled slow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "dragon_path.h"
#include "path_reach.h"

namespace {

// The last order that draws: 2^30 iterations.
constexpr int32_t LAST_DRAWING_ORDER = 25;

TEST(PathReach, IsWhatRunningThePathReachesForEveryOrder) {
  fractrace::DragonPath path = fractrace::startPath(0.5);  // moves of 1
  double maxX = 0.0;
  double maxY = 0.0;
  int32_t i = 1;
  for (int32_t n = -4; n <= LAST_DRAWING_ORDER; ++n) {
    // The run of order n makes 2^(n+5) - 1 iterations; a larger order only goes on.
    for (const int64_t end = int64_t{1} << (n + 5); i < end; ++i) {
      fractrace::advance(path, fractrace::turnBit(i));
      maxX = std::fmax(maxX, std::fabs(path.target.x));
      maxY = std::fmax(maxY, std::fabs(path.target.y));
    }
    const fractrace::PathReach reach = fractrace::pathReach(n);
    EXPECT_EQ(reach.x, maxX) << "order " << n;
    EXPECT_EQ(reach.y, maxY) << "order " << n;
  }
}

}  // namespace
