// The dry pass against the line drawer: the pulses counted at once are those
// the passes make, and a whole plan is what the plot run does on a board.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pass_pulses.h"
#include "plan_text.h"
#include "plot_run.h"
#include "recording_board.h"
#include "run_plan.h"
#include "wide_count.h"

namespace {

using fractrace::AxisCalibration;

// The line drawer's passes on one axis as their definition reads.
int32_t passesByDefinition(int32_t passes, double step) {
  int32_t pulses = 0;
  double accumulator = 0.0;
  for (int32_t pass = 0; pass < passes; ++pass) {
    accumulator += step;
    if (accumulator > 1.0) {
      ++pulses;
      accumulator -= 1.0;
    }
  }
  return pulses;
}

TEST(PassPulses, CountedAtOnceAsThePassesCount) {
  // Steps along a move (just below 1), across it (the leftover over the
  // length), and those in between that only the passes can count.
  const double steps[] = {0.0,         1.0, 1.0 - 0x1p-53, 1.0 - 0x1p-52, 1.0 - 1e-6,
                          1.0 - 1e-12, 0.5, 0.5 - 0x1p-54, 0.75 / 300,    0.999 / 1000,
                          1.0 / 3,     0.1, 0.7,           1.0 + 0x1p-52};
  const int32_t passes[] = {0, 1, 2, 3, 10, 299, 1000, 123457};
  for (const double step : steps) {
    for (const int32_t count : passes) {
      EXPECT_EQ(fractrace::passPulses(count, step), passesByDefinition(count, step))
          << count << " passes of " << step;
    }
  }
}

// Follows the recorded calls as the drivers would: the pulses, and the least
// and largest position in the path's own direction (polarity 1 on both axes).
struct Followed {
  uint64_t pulses[2] = {};
  int64_t at[2] = {}, min[2] = {}, max[2] = {};
};

Followed follow(const std::vector<std::string>& calls) {
  Followed f;
  bool positive[2] = {false, false};
  for (const std::string& call : calls) {
    const bool set = call.rfind("set ", 0) == 0;
    const int output = call.back() - '0';
    if (output == 2 || output == 5) positive[output == 5] = set;
    if (set && (output == 1 || output == 4)) {
      const int axis = output == 4;
      ++f.pulses[axis];
      f.at[axis] += positive[axis] ? 1 : -1;
      f.min[axis] = std::min(f.min[axis], f.at[axis]);
      f.max[axis] = std::max(f.max[axis], f.at[axis]);
    }
  }
  return f;
}

TEST(RunPlan, IsWhatThePlotRunDoes) {
  struct Case {
    AxisCalibration x, y;
    int32_t n;
    double c;
  };
  const Case cases[] = {
      {{200, 1.0, 1}, {200, 1.0, 1}, 3, 0.75},
      {{333, 2.0, 1}, {100, 3.0, 1}, 4, 0.6},
      {{-200, 1.0, 1}, {7, 0.4, 1}, 2, 1.5},
      {{2, 1.0, 1}, {2, 1.0, 1}, 3, 0.25},  // moves of one step: no pulse at all
  };
  for (const Case& c : cases) {
    recording_board::reset();
    fractrace::runPlot(c.n, c.c, c.x, c.y, 0, recording_board::console());
    const Followed run = follow(recording_board::calls());
    const fractrace::RunPlan plan = fractrace::planRun(c.n, c.c, c.x, c.y);
    const fractrace::AxisPlan* axes[] = {&plan.x, &plan.y};
    for (int axis = 0; axis < 2; ++axis) {
      EXPECT_EQ(axes[axis]->pulses, run.pulses[axis]) << "order " << c.n << ", axis " << axis;
      EXPECT_EQ(axes[axis]->min, run.min[axis]) << "order " << c.n << ", axis " << axis;
      EXPECT_EQ(axes[axis]->max, run.max[axis]) << "order " << c.n << ", axis " << axis;
    }
  }
}

TEST(PlanText, WaitsAndTimesBeyondSixtyFourBits) {
  // The most pulses an accepted run can make (2^29 moves of 2^31 steps) at the
  // longest delay: waits near 2^92 ms.
  fractrace::RunPlan plan;
  plan.moves = (1u << 29) - 1;
  plan.x.pulses = uint64_t{1} << 60;
  const std::string line = fractrace::runLine(plan, INT32_MAX, 0.0);
  // 2^60 * 2 * (2^31 - 1) ms = 4951760154835678090382802944 ms, worked out apart.
  EXPECT_EQ(line,
            "Run: 536870911 moves, 1152921504606846976 pulses, "
            "4951760154835678090382802.9 s of waits, about 1375488931898799469550:46:43 at the "
            "machine.\n");
  EXPECT_EQ(fractrace::clockText({0, 3599}), "0:59:59");
  EXPECT_EQ(fractrace::clockText({0, 360000}), "100:00:00");
}

}  // namespace
