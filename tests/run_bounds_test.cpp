// Facts about how far a run reaches and which c each calibration and order
// accept: the shape of the path's reach per order (path_reach_test.cpp derives
// every entry from the path itself), and the edges of the bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "path_reach.h"
#include "run_bounds.h"

namespace {

using fractrace::Calibration;
using fractrace::RunFit;

TEST(PathReach, GrowsWithOrderAndIsZeroWithoutDrawing) {
  for (int32_t n = -3; n <= 25; ++n) {
    const fractrace::PathReach reach = fractrace::pathReach(n);
    const fractrace::PathReach before = fractrace::pathReach(n - 1);
    EXPECT_GE(reach.x, before.x) << "order " << n;
    EXPECT_GE(reach.y, before.y) << "order " << n;
    EXPECT_GT(reach.x + reach.y, 0) << "order " << n;
  }
  // What the enumeration printed for order 25, the last that draws.
  EXPECT_EQ(fractrace::pathReach(25).x, 21845);
  EXPECT_EQ(fractrace::pathReach(25).y, 38229);
  for (int32_t n : {-4, -5, -100, 26, 50, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(fractrace::pathReach(n).x, 0) << "order " << n;
    EXPECT_EQ(fractrace::pathReach(n).y, 0) << "order " << n;
  }
}

constexpr Calibration SAMPLE{{200, 1.0, 1}, {200, 1.0, 1}};
constexpr Calibration ONE_STEP_PER_MM{{1, 1.0, 1}, {1, 1.0, 1}};
constexpr Calibration STEP_PER_METRE{{1, 1000.0, 1}, {1, 1000.0, 1}};
constexpr Calibration FINE_Y{{1, 1.0, 1}, {200, 1.0, 1}};
constexpr Calibration NO_STEPS{{0, 1.0, 1}, {0, 1.0, 1}};
constexpr Calibration STEP_PER_1E300_MM{{1, 1e300, 1}, {1, 1e300, 1}};
// Negative steps or millimetres: -200 steps per mm, which reach as far as 200.
constexpr Calibration NEGATIVE_STEPS{{-200, 1.0, 1}, {-200, 1.0, 1}};
constexpr Calibration NEGATIVE_MM_Y{{200, 1.0, 1}, {200, -1.0, 1}};

// The c at which `reach` moves of 2·c mm come to `bound`, and the values a
// millionth of a millionth inside and outside it.
double edge(double bound, double stepsPerMm, int32_t reach) {
  return bound / (2.0 * stepsPerMm * reach);
}
double inside(double c) { return c * (1.0 - 1e-12); }
double outside(double c) { return c * (1.0 + 1e-12); }

TEST(RunFits, EdgesOfTheMoveTheReachInStepsAndInMillimetres) {
  const double steps = fractrace::MAX_REACH_STEPS;
  const double mm = fractrace::MAX_REACH_MM;
  const double huge = std::numeric_limits<double>::max();
  struct Case {
    const char* what;
    Calibration calibration;
    int32_t n;
    double c;
    RunFit fit;
  };
  const Case cases[] = {
      {"sample, order 20", SAMPLE, 20, 0.75, RunFit::fits},
      {"sample, order 25", SAMPLE, 25, 0.75, RunFit::fits},
      // A large c on a fine calibration: order 20 reaches 5460 moves on both axes.
      {"sample, order 20, in", SAMPLE, 20, inside(edge(steps, 200, 5460)), RunFit::fits},
      {"sample, order 20, out", SAMPLE, 20, outside(edge(steps, 200, 5460)), RunFit::reachTooFar},
      {"sample, order 20, -c out", SAMPLE, 20, -outside(edge(steps, 200, 5460)),
       RunFit::reachTooFar},
      // Order 25 reaches farthest along Y: 38229 moves.
      {"sample, order 25, in", SAMPLE, 25, inside(edge(steps, 200, 38229)), RunFit::fits},
      {"sample, order 25, out", SAMPLE, 25, outside(edge(steps, 200, 38229)), RunFit::reachTooFar},
      // Negative steps per mm count by their magnitude.
      {"-200 steps/mm, order 25, c 200", NEGATIVE_STEPS, 25, 200.0, RunFit::reachTooFar},
      {"-200 steps/mm, order 25, in", NEGATIVE_STEPS, 25, inside(edge(steps, 200, 38229)),
       RunFit::fits},
      {"-200 steps/mm, order 25, out", NEGATIVE_STEPS, 25, outside(edge(steps, 200, 38229)),
       RunFit::reachTooFar},
      {"-200 steps/mm, order 20, -c out", NEGATIVE_STEPS, 20, -outside(edge(steps, 200, 5460)),
       RunFit::reachTooFar},
      {"-1 mm on Y, order 25, out", NEGATIVE_MM_Y, 25, outside(edge(steps, 200, 38229)),
       RunFit::reachTooFar},
      {"-200 steps/mm, order -5, long move", NEGATIVE_STEPS, -5, 1e7, RunFit::moveTooLong},
      // Only the axis that reaches too far counts: order 5 reaches 20 along X, 36 along Y.
      {"fine Y, order 5, in", FINE_Y, 5, inside(edge(steps, 200, 36)), RunFit::fits},
      {"fine Y, order 5, out", FINE_Y, 5, outside(edge(steps, 200, 36)), RunFit::reachTooFar},
      // Exactly on the bound: order 0 reaches 5 moves, 5 · 2 · 214748364.5 = 2147483645.
      {"1 step/mm, order 0, at", ONE_STEP_PER_MM, 0, 214748364.5, RunFit::fits},
      {"1 step/mm, order 0, past", ONE_STEP_PER_MM, 0, std::nextafter(214748364.5, huge),
       RunFit::reachTooFar},
      // A large order on a coarse calibration.
      {"1 step/m, order 25, in", STEP_PER_METRE, 25, inside(edge(steps, 0.001, 38229)),
       RunFit::fits},
      {"1 step/m, order 25, out", STEP_PER_METRE, 25, outside(edge(steps, 0.001, 38229)),
       RunFit::reachTooFar},
      {"1 step/m, order 24, same c", STEP_PER_METRE, 24, outside(edge(steps, 0.001, 38229)),
       RunFit::fits},
      // No steps at all: only the millimetres bound the targets.
      {"no steps, order 0, in", NO_STEPS, 0, inside(edge(mm, 1, 5)), RunFit::fits},
      {"no steps, order 0, out", NO_STEPS, 0, outside(edge(mm, 1, 5)), RunFit::reachTooFarMm},
      {"no steps, order 0, 8e307", NO_STEPS, 0, 8e307, RunFit::reachTooFarMm},
      {"no steps, order -4, 8e307", NO_STEPS, -4, 8e307, RunFit::fits},
      {"no steps, order 50, 8e307", NO_STEPS, 50, 8e307, RunFit::fits},
      {"no steps, order 0, endless move", NO_STEPS, 0, 1e308, RunFit::moveTooLong},
      {"1 step per 1e300 mm, 7.51e307", STEP_PER_1E300_MM, 0, 7.51e307, RunFit::reachTooFarMm},
      // One move too long is said as such, whatever the order.
      {"sample, order -5, long move", SAMPLE, -5, 1e7, RunFit::moveTooLong},
      {"sample, order -5, long reach", SAMPLE, -5, 5e6, RunFit::fits},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fractrace::runFits(c.n, c.c, c.calibration), c.fit) << c.what << ", c = " << c.c;
  }
}

}  // namespace
