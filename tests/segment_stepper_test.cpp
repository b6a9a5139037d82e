// Facts about the segment stepper: the calls one move makes and where it leaves the pen.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "recording_board.h"
#include "segment_stepper.h"

namespace {

using Calls = std::vector<std::string>;
using fractrace::AxisCalibration;
using recording_board::pulses;
using recording_board::operator+;

// 200 steps per millimetre on both axes.
AxisCalibration axis(int32_t dir) { return {200, 1.0, dir}; }

class SegmentStepper : public ::testing::Test {
 protected:
  void SetUp() override { recording_board::reset(); }
};

TEST_F(SegmentStepper, AxisMoveOfNEmitsNMinusTwoPulsesAdvancesN) {
  struct Case {
    int32_t dirx;
    double x;  // target, millimetres
    Calls calls;
    int32_t passes;
    double xs;  // bookkept position afterwards, steps
  };
  const Case cases[] = {
      {1, 1.5, Calls{"set 2", "set 5"} + pulses(1, 298), 299, 300},
      // The polarity inverts only the direction output; the pulses stay.
      {0, 1.5, Calls{"clear 2", "set 5"} + pulses(1, 298), 299, 300},
      {1, -1.5, Calls{"clear 2", "set 5"} + pulses(1, 298), 299, -300},
      {0, -1.5, Calls{"set 2", "set 5"} + pulses(1, 298), 299, -300},
      // Two steps away: one pass, and an accumulator of exactly 1 does not step.
      {1, 0.01, Calls{"set 2", "set 5"}, 1, 2},
      {1, 0.005, Calls{"set 2", "set 5"}, 0, 1},
  };
  for (const Case& c : cases) {
    recording_board::reset();
    fractrace::SegmentStepper stepper = fractrace::setUp(axis(c.dirx), axis(1), 0);
    EXPECT_EQ(fractrace::moveTo(stepper, c.x, 0.0), c.passes) << "dirx " << c.dirx << ", x " << c.x;
    EXPECT_EQ(recording_board::calls(), c.calls) << "dirx " << c.dirx << ", x " << c.x;
    EXPECT_EQ(stepper.position.xs, c.xs) << "dirx " << c.dirx << ", x " << c.x;
    EXPECT_EQ(stepper.position.ys, 0.0);
  }
}

TEST_F(SegmentStepper, StandingTargetWritesOnlyBothDirections) {
  struct Case {
    int32_t dirx, diry;
    Calls calls;
  };
  const Case cases[] = {
      {1, 1, {"set 2", "set 5"}},
      {0, 1, {"clear 2", "set 5"}},
      {1, 0, {"set 2", "clear 5"}},
      {0, 0, {"clear 2", "clear 5"}},
  };
  for (const Case& c : cases) {
    recording_board::reset();
    fractrace::SegmentStepper stepper = fractrace::setUp(axis(c.dirx), axis(c.diry), 0);
    fractrace::moveTo(stepper, 0.0, 0.0);
    EXPECT_EQ(recording_board::calls(), c.calls) << c.dirx << " " << c.diry;
  }
}

// Lengths no accepted run can have: the line drawer must not turn them into
// two billion empty passes, nor into pulses.
TEST_F(SegmentStepper, AnUndefinedLengthMakesNoPass) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double x, y;  // target, millimetres, at 200 steps per millimetre
  };
  const Case cases[] = {
      {"NaN along X", nan, 0.0},
      {"NaN along Y", 0.0, nan},
      {"infinite", inf, 0.0},
      {"minus infinite", 0.0, -inf},
      {"both infinite (inf/inf)", inf, inf},
      {"2^31 steps", 1073741824.0 / 100.0, 0.0},
      {"1e300 mm", 1e300, 0.0},
  };
  for (const Case& c : cases) {
    recording_board::reset();
    fractrace::SegmentStepper stepper = fractrace::setUp(axis(1), axis(1), 0);
    EXPECT_EQ(fractrace::moveTo(stepper, c.x, c.y), 0) << c.what;
    EXPECT_EQ(recording_board::calls().size(), 2u) << c.what;  // the two directions alone
  }
}

TEST_F(SegmentStepper, PulsesCarryTheOperatorsDelayOnBothEdges) {
  fractrace::SegmentStepper stepper = fractrace::setUp(axis(1), axis(1), 7);
  fractrace::moveTo(stepper, 0.0, 0.02);  // 4 steps along Y
  EXPECT_EQ(recording_board::calls(), (Calls{"set 2", "set 5"} + pulses(4, 2, 7)));
}

TEST_F(SegmentStepper, DiagonalInterleavesAxesXFirstInAPass) {
  fractrace::SegmentStepper stepper = fractrace::setUp(axis(1), axis(1), 0);
  // 30 by 40 steps: L = 50, so 49 passes adding 0.6 to X and 0.8 to Y.
  fractrace::moveTo(stepper, 0.15, 0.2);
  const Calls& calls = recording_board::calls();
  int x = 0, y = 0;
  for (const std::string& call : calls) {
    if (call == "set 1") ++x;
    if (call == "set 4") ++y;
  }
  EXPECT_EQ(x, 29);
  EXPECT_EQ(y, 39);
  // Pass 2 is the first with anything due, on both axes: X before Y. Pass 3 steps Y only.
  const Calls firstPulses = pulses(1, 1) + pulses(4, 1) + pulses(4, 1);
  ASSERT_GE(calls.size(), 14u);
  EXPECT_EQ(Calls(calls.begin() + 2, calls.begin() + 14), firstPulses);
  EXPECT_DOUBLE_EQ(stepper.position.xs, 30.0);
  EXPECT_DOUBLE_EQ(stepper.position.ys, 40.0);
}

// Where a move goes by the formula as written: the square root of the sum of
// the squares, two divisions, truncation.
struct ByTheFormula {
  double xs, ys;
  int32_t passes;
};

ByTheFormula byTheFormula(const fractrace::SegmentStepper& s, double X, double Y) {
  const double dy = s.ky * Y + s.y0 - s.position.ys;
  const double dx = s.kx * X + s.x0 - s.position.xs;
  const double length = std::sqrt(dx * dx + dy * dy);
  const double ux = length > 0.0 ? dx / length : 0.0;
  const double uy = length > 0.0 ? dy / length : 0.0;
  const int32_t n = length < 2147483648.0 ? static_cast<int32_t>(length) : 0;
  return {s.position.xs + n * ux, s.position.ys + n * uy, n >= 2 ? n - 1 : 0};
}

// Moves along one axis skip the square root and the divisions; the bookkept
// position must come out the same to the last bit, whatever the distances.
TEST_F(SegmentStepper, AxisMovesLandBitForBitAsTheFormula) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double k;       // steps per millimetre, both axes
    double xs, ys;  // bookkept position before, steps
    double x, y;    // target, millimetres
  };
  const Case cases[] = {
      {"X+ whole", 200, 0, 0, 1.5, 0},
      {"X- whole", 200, 0, 0, -1.5, 0},
      {"Y+ with a quarter step left", 166.5, 249.75, 0, 1.5, 1.5},
      {"Y- of 100/3 steps per mm", 100.0 / 3.0, 0, 50, 0, -0.75},
      {"one step", 2, 0, 0, 0.5, 0},
      {"below one step", 2, 0, 0, 0.2, 0},
      {"standing", 200, 7, -3, 0.035, -0.015},
      {"no leftover on -0", 200, -0.0, 0, 0, 1.5},
      {"square near underflow", 1, 0, 0, 0x1p-500, 0},
      {"square underflows", 1, 0, 0, 1e-160, 0},
      {"square near overflow", 1, 0, 0, 0, 0x1p500},
      {"square overflows", 1, 0, 0, 0, -1e300},
      {"beyond 2^31 steps", 1, 0, 0, 0, 0x1p31},
      {"NaN", 1, 0, 0, nan, 0},
      {"diagonal", 200, 0, 0, 0.15, 0.2},
      {"leftover across", 100.0 / 3.0, 0.3, 0.7, 1.5, 0},
  };
  for (const Case& c : cases) {
    recording_board::reset();
    fractrace::SegmentStepper stepper = fractrace::setUp({200, 1.0, 1}, {200, 1.0, 0}, 0);
    stepper.kx = stepper.ky = c.k;
    stepper.position = {c.xs, c.ys};
    const ByTheFormula expected = byTheFormula(stepper, c.x, c.y);
    EXPECT_EQ(fractrace::moveTo(stepper, c.x, c.y), expected.passes) << c.what;
    EXPECT_EQ(std::bit_cast<uint64_t>(stepper.position.xs), std::bit_cast<uint64_t>(expected.xs))
        << c.what << ": xs " << stepper.position.xs << ", by the formula " << expected.xs;
    EXPECT_EQ(std::bit_cast<uint64_t>(stepper.position.ys), std::bit_cast<uint64_t>(expected.ys))
        << c.what << ": ys " << stepper.position.ys << ", by the formula " << expected.ys;
  }
}

// A move longer than the longest run the stepper hands over at once still
// pulses without a gap or a pulse too many.
TEST_F(SegmentStepper, AMoveLongerThanARunPulsesAsOne) {
  fractrace::SegmentStepper stepper = fractrace::setUp(axis(1), axis(1), 0);
  fractrace::moveTo(stepper, 0.0, 700.0);  // 140000 steps along Y
  EXPECT_EQ(recording_board::calls(), (Calls{"set 2", "set 5"} + pulses(4, 139998)));
}

// A watched move makes the very calls of an unwatched one: its pulses only go
// to the board in shorter runs, each followed by the tick with the pulses
// handed over so far (four calls each: set, wait, clear, wait).
TEST_F(SegmentStepper, ATickFollowsEveryRunAndChangesNoCall) {
  struct Seen {
    std::vector<int32_t> made;
    std::vector<std::size_t> callsAt;
  };
  const auto look = [](void* context, int32_t made) {
    auto* seen = static_cast<Seen*>(context);
    seen->made.push_back(made);
    seen->callsAt.push_back(recording_board::calls().size());
  };
  struct Case {
    double x, y;    // target, millimetres
    int32_t total;  // pulses of the move
  };
  const Case cases[] = {{0.0, 1.5, 298}, {0.15, 0.2, 68}, {2.0, 0.0, 398}};
  for (const Case& c : cases) {
    recording_board::reset();
    fractrace::SegmentStepper plain = fractrace::setUp(axis(1), axis(1), 0);
    fractrace::moveTo(plain, c.x, c.y);
    const Calls unwatched = recording_board::calls();

    recording_board::reset();
    Seen seen;
    fractrace::SegmentStepper watched = fractrace::setUp(axis(1), axis(1), 0);
    watched.tick = look;
    watched.tickContext = &seen;
    watched.tickPulses = 100;
    fractrace::moveTo(watched, c.x, c.y);
    EXPECT_EQ(recording_board::calls(), unwatched) << c.x << ", " << c.y;
    ASSERT_FALSE(seen.made.empty());
    EXPECT_EQ(seen.made.back(), c.total);
    int32_t before = 0;
    for (std::size_t k = 0; k < seen.made.size(); ++k) {
      EXPECT_GT(seen.made[k], before);
      EXPECT_LE(seen.made[k] - before, 100);
      EXPECT_EQ(seen.callsAt[k], 2 + 4 * static_cast<std::size_t>(seen.made[k]));
      before = seen.made[k];
    }
  }
}

}  // namespace
