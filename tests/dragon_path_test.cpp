// Facts about the dragon path: turn bits, targets and states, iteration counts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>

#include "dragon_path.h"
#include "turn_bit_oracle.h"

namespace {

using fractrace::DragonPath;
using test_support::turnBitBySearch;

// The expected turn bits for iterations 1 to 16, in order.
TEST(TurnBit, FirstSixteen) {
  const int32_t expected[16] = {0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 1, 0};
  for (int32_t i = 1; i <= 16; ++i) EXPECT_EQ(fractrace::turnBit(i), expected[i - 1]) << i;
}

// The largest iteration run is 2^30 - 1, the last i below iterationCount(25). So the first and the
// last 100001 iterations are checked against the search form, and then every power of two from
// 2^29 down to 1 is checked to give 0.
TEST(TurnBit, MatchesTheSearchFormUpToTheLargestIteration) {
  for (int32_t i = 1; i <= 100000; ++i) ASSERT_EQ(fractrace::turnBit(i), turnBitBySearch(i)) << i;
  const int32_t last = (1 << 30) - 1;
  for (int32_t i = last - 100000; i <= last; ++i) {
    ASSERT_EQ(fractrace::turnBit(i), turnBitBySearch(i)) << i;
  }
  for (int32_t i = 1 << 29; i > 0; i >>= 1) ASSERT_EQ(fractrace::turnBit(i), 0) << i;
}

// startPath(0.5) gives a move length d of 1.0, so targets land on whole numbers. Iteration 1
// leaves the target at (0, 0) and only changes the state, from h 1, m 0 to h 0, m 3.
TEST(DragonPath, FirstSixteenTargetsAndStatesWithUnitMoves) {
  struct Fact {
    double x, y;
    int32_t h, m;
  };
  const Fact facts[16] = {
      {0, 0, 0, 3},  {0, 0, 3, 2},  {0, 1, 0, 1},  {1, 1, 3, 2},  {1, 1, 2, 1}, {2, 1, 3, 0},
      {2, 1, 0, 1},  {3, 1, 3, 2},  {3, 1, 2, 1},  {3, 1, 1, 0},  {3, 0, 2, 3}, {3, 0, 3, 0},
      {3, -1, 2, 1}, {4, -1, 3, 0}, {4, -1, 0, 1}, {5, -1, 3, 2},
  };
  DragonPath path = fractrace::startPath(0.5);
  EXPECT_EQ(path.d, 1.0);
  EXPECT_EQ(path.state.h, 1);
  EXPECT_EQ(path.state.m, 0);
  for (int32_t i = 1; i <= 16; ++i) {
    fractrace::advance(path, fractrace::turnBit(i));
    const Fact& f = facts[i - 1];
    EXPECT_EQ(path.target.x, f.x) << "iteration " << i;
    EXPECT_EQ(path.target.y, f.y) << "iteration " << i;
    EXPECT_EQ(path.state.h, f.h) << "iteration " << i;
    EXPECT_EQ(path.state.m, f.m) << "iteration " << i;
  }
}

// With c = 0.375 each move is 0.75 along exactly one axis. Multiples of 0.75 are exact in a
// double, so equality holds. For M iterations, iterations 1 to M - 1 move M / 2 - 1 times. With M
// = 16 that is 7 moves, at iterations 3, 4, 6, 8, 11, 13 and 14, matching the table above. With M
// = 2 there are none.
TEST(DragonPath, HalfOfTheIterationsMoveByExactlyOneMoveLength) {
  for (int32_t m : {2, 16, 1024, 1 << 16}) {
    DragonPath path = fractrace::startPath(0.375);
    int32_t moves = 0;
    for (int32_t i = 1; i < m; ++i) {
      const fractrace::Target before = path.target;
      fractrace::advance(path, fractrace::turnBit(i));
      const double travelled =
          std::abs(path.target.x - before.x) + std::abs(path.target.y - before.y);
      if (travelled != 0.0) {
        ++moves;
        ASSERT_EQ(travelled, 0.75) << "iteration " << i;
        ASSERT_TRUE(path.target.x == before.x || path.target.y == before.y) << "iteration " << i;
      }
    }
    EXPECT_EQ(moves, m / 2 - 1) << "M = " << m;
  }
}

// iterationCount gives the low 32 bits of 2^(n + 5), and no value when n + 5 is 0 or less. For
// example, n = -4 gives 2, n = 26 gives 2^31, which reads as INT32_MIN, and any n from 27 up gives
// 0. At INT32_MAX - 4, the sum n + 5 wraps past INT32_MAX to a negative value, so there is no
// count.
TEST(IterationCount, LowThirtyTwoBitsOfTwoToTheNPlusFive) {
  struct Case {
    int32_t n;
    std::optional<int32_t> m;
  };
  const Case cases[] = {
      {INT32_MIN, std::nullopt},
      {-6, std::nullopt},
      {-5, std::nullopt},
      {-4, 2},
      {-1, 16},
      {5, 1024},
      {25, 1 << 30},
      {26, INT32_MIN},
      {27, 0},
      {1000, 0},
      {INT32_MAX - 5, 0},
      // n + 5 wraps to a negative 32-bit sum: no iteration at all.
      {INT32_MAX - 4, std::nullopt},
      {INT32_MAX, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(fractrace::iterationCount(c.n), c.m) << "n = " << c.n;
}

}  // namespace
