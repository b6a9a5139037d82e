// Facts about the simulated board's motion model: the calls the board sees in,
// the position, pulse counts, extent and path the drivers would give out.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "sim/motion.h"
#include "sim/preview_writer.h"

namespace board::sim {
// Failures show points as (x, y) rather than as bytes.
void PrintTo(const StepPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace board::sim

namespace {

using board::WideCount;
using board::sim::AXIS_X;
using board::sim::AXIS_Y;
using board::sim::MotionModel;
using board::sim::StepPoint;

// Plays calls written as "set 2; pulse 1; clear 5; wait 3"; "pulse N" is set N, clear N.
void play(MotionModel& m, const std::string& calls) {
  std::istringstream in(calls);
  std::string verb;
  int32_t value = 0;
  while (in >> verb >> value) {
    if (verb == "open") m.open(value);
    if (verb == "set" || verb == "pulse") m.set(value);
    if (verb == "clear" || verb == "pulse") m.clear(value);
    if (verb == "wait") m.wait(value);
    in >> std::ws;
    if (in.peek() == ';') in.get();
  }
}

struct Totals {
  int64_t x, y;                     // final position, steps
  uint64_t xPos, xNeg, yPos, yNeg;  // pulses
  int64_t xMin, xMax, yMin, yMax;   // extent, steps
};

struct Case {
  const char* name;
  const char* calls;
  Totals expected;
};

// Short names keep the test names short; the comments say what each shows.
const Case CASES[] = {
    // an X pulse with the direction output on is positive, with it off negative
    {"x_on", "set 2; pulse 1", {1, 0, 1, 0, 0, 0, 0, 1, 0, 0}},
    {"x_off", "clear 2; pulse 1", {-1, 0, 0, 1, 0, 0, -1, 0, 0, 0}},
    // a direction never written counts as off
    {"unwritten", "pulse 1; pulse 4", {-1, -1, 0, 1, 0, 1, -1, 0, -1, 0}},
    {"y_both", "set 5; pulse 4; pulse 4; clear 5; pulse 4", {0, 1, 0, 0, 2, 1, 0, 0, 0, 2}},
    // the direction flips between pulses
    {"flip", "set 2; pulse 1; clear 2; pulse 1; pulse 1", {-1, 0, 1, 2, 0, 0, -1, 1, 0, 0}},
    // a step output set twice is one step
    {"set_twice", "set 2; set 1; set 1; clear 1", {1, 0, 1, 0, 0, 0, 0, 1, 0, 0}},
    // the direction is read at the on switch only
    {"dir_at_on", "clear 2; set 1; set 2; clear 1", {-1, 0, 0, 1, 0, 0, -1, 0, 0, 0}},
    // clearing a step output that is off is no step
    {"clear_off", "set 2; clear 1; clear 1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // pulses on the outputs that are not step outputs move nothing
    {"others",
     "set 2; set 5; pulse 2; pulse 3; pulse 5; pulse 6; pulse 7; pulse 8",
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // numbers that name no output are ignored
    {"no_output", "set 2; pulse 0; pulse 9; pulse -1; pulse 1", {1, 0, 1, 0, 0, 0, 0, 1, 0, 0}},
    // the extent keeps the far points after the pen returns
    {"far_extent",
     "set 2; pulse 1; pulse 1; clear 2; pulse 1; pulse 1; pulse 1; "
     "clear 5; pulse 4; set 5; pulse 4",
     {-1, 0, 2, 3, 1, 1, -1, 2, -1, 0}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Moves : public ::testing::TestWithParam<Case> {};

TEST_P(Moves, Totals) {
  MotionModel m;
  play(m, GetParam().calls);
  const Totals& e = GetParam().expected;
  EXPECT_EQ(m.position(), (StepPoint{e.x, e.y}));
  EXPECT_EQ(m.axis(AXIS_X).positivePulses, e.xPos);
  EXPECT_EQ(m.axis(AXIS_X).negativePulses, e.xNeg);
  EXPECT_EQ(m.axis(AXIS_Y).positivePulses, e.yPos);
  EXPECT_EQ(m.axis(AXIS_Y).negativePulses, e.yNeg);
  EXPECT_EQ(m.axis(AXIS_X).min, e.xMin);
  EXPECT_EQ(m.axis(AXIS_X).max, e.xMax);
  EXPECT_EQ(m.axis(AXIS_Y).min, e.yMin);
  EXPECT_EQ(m.axis(AXIS_Y).max, e.yMax);
}

INSTANTIATE_TEST_SUITE_P(Calls, Moves, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MotionModel, PowerUpAndPowerDownAsTheBoardSeesThem) {
  MotionModel m;
  play(m,
       "open 0; clear 1; clear 2; clear 3; clear 4; clear 5; clear 6; clear 7; clear 8; "
       "set 3; set 6");
  EXPECT_EQ(m.boardCalls(), 11u);
  EXPECT_TRUE(m.isOn(3));
  EXPECT_TRUE(m.isOn(6));
  EXPECT_EQ(m.axis(AXIS_X).directionWrites, 1u);
  EXPECT_EQ(m.axis(AXIS_Y).directionWrites, 1u);
  play(m,
       "clear 3; clear 6; clear 1; clear 2; clear 3; clear 4; clear 5; clear 6; clear 7; clear 8");
  EXPECT_EQ(m.boardCalls(), 21u);
  EXPECT_FALSE(m.isOn(3));
  EXPECT_FALSE(m.isOn(6));
  EXPECT_EQ(m.axis(AXIS_X).directionWrites, 2u);
  EXPECT_EQ(m.position(), (StepPoint{0, 0}));
}

TEST(MotionModel, EveryDirectionWriteCountsEvenIfUnchanged) {
  MotionModel m;
  play(m, "set 2; set 2; clear 2; set 5; clear 5; clear 5; clear 5; pulse 1");
  EXPECT_EQ(m.axis(AXIS_X).directionWrites, 3u);
  EXPECT_EQ(m.axis(AXIS_Y).directionWrites, 4u);
  EXPECT_EQ(m.boardCalls(), 9u);
}

TEST(MotionModel, WaitsPass32BitsNegativeCountsAsZero) {
  MotionModel m;
  play(m, "wait 5; wait 0; wait -3; wait 2147483647; wait 2147483647");
  EXPECT_EQ(m.waitMilliseconds(), WideCount(0, 4294967299u));
  EXPECT_EQ(m.boardCalls(), 0u);  // waits are not board calls
}

TEST(MotionModel, WaitsPast64BitsStayExact) {
  // The largest delay on the largest run of pulses a call books: three such
  // runs pass 2^64 ms, which a run of the plotter reaches.
  MotionModel m;
  for (int run = 0; run < 5; ++run) m.pulses(1, INT32_MAX, INT32_MAX);
  m.wait(INT32_MAX);
  // 10 * (2^31 - 1)^2 + (2^31 - 1) = 46116860143471689737 = 2 * 2^64 + 9223371996052586505
  EXPECT_EQ(m.waitMilliseconds(), WideCount(2, 9223371996052586505u));
  EXPECT_EQ(m.axis(AXIS_X).negativePulses, uint64_t{5} * INT32_MAX);
}

// The corners the model hands on, in order.
void logCorner(void* log, StepPoint corner) {
  static_cast<std::vector<StepPoint>*>(log)->push_back(corner);
}

struct CornerCase {
  const char* name;
  const char* calls;
  std::vector<StepPoint> corners;
};

const CornerCase CORNERS[] = {
    {"none", "set 3; set 6; set 2", {}},
    {"run", "set 2; pulse 1; pulse 1; pulse 1", {{0, 0}}},
    {"turn",
     "set 2; pulse 1; pulse 1; pulse 1; set 5; pulse 4; pulse 4; clear 2; pulse 1",
     {{0, 0}, {3, 0}, {3, 2}}},
    {"reversal", "set 2; pulse 1; pulse 1; clear 2; pulse 1", {{0, 0}, {2, 0}}},
    {"writes", "set 2; pulse 1; set 2; set 5; clear 5; pulse 1", {{0, 0}}},
    {"stairs", "set 2; set 5; pulse 1; pulse 4; pulse 1", {{0, 0}, {1, 0}, {1, 1}}},
};

void PrintTo(const CornerCase& c, std::ostream* os) { *os << c.name; }

class Corners : public ::testing::TestWithParam<CornerCase> {};

TEST_P(Corners, AtTurns) {
  MotionModel m;
  std::vector<StepPoint> corners;
  m.onCorner(logCorner, &corners);
  play(m, GetParam().calls);
  EXPECT_EQ(corners, GetParam().corners);
  EXPECT_EQ(m.segmentCount(), GetParam().corners.size());
}

INSTANTIATE_TEST_SUITE_P(Calls, Corners, ::testing::ValuesIn(CORNERS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MotionModel, CornersComeWithTurnsNotSteps) {
  MotionModel m;
  std::vector<StepPoint> corners;
  m.onCorner(logCorner, &corners);
  m.set(2);
  for (int i = 0; i < 1000000; ++i) {
    m.set(1);
    m.clear(1);
  }
  m.set(5);
  for (int i = 0; i < 1000000; ++i) {
    m.set(4);
    m.clear(4);
  }
  EXPECT_EQ(corners, (std::vector<StepPoint>{{0, 0}, {1000000, 0}}));
  EXPECT_EQ(m.segmentCount(), 2u);
  EXPECT_EQ(m.position(), (StepPoint{1000000, 1000000}));
}

TEST(MotionModel, CountsSegmentsWithoutASink) {
  MotionModel m;
  play(m, "set 2; set 5; pulse 1; pulse 4; pulse 1; clear 2; pulse 1; pulse 1");
  EXPECT_EQ(m.segmentCount(), 4u);
}

// A run of pulses booked at once must leave the model as the same pulses made
// call by call would: every figure, every corner, and the state later calls see.
struct RunCase {
  const char* name;
  const char* before;  // calls played first on both models
  int32_t output, ms, count;
  const char* after;  // and after the run
};

const RunCase RUN_CASES[] = {
    {"x_plus", "set 2", 1, 0, 298, "pulse 1"},
    {"x_minus_turn", "set 2; pulse 1; clear 2", 1, 0, 5, "set 2; pulse 1"},
    {"y_waits", "set 5; set 2; pulse 1", 4, 7, 3, "pulse 4; pulse 1"},
    {"y_minus", "clear 5", 4, 2147483647, 2, "pulse 1"},
    // a step output already on makes no step with the run's first set
    {"already_on", "set 2; set 1", 1, 0, 4, "pulse 1"},
    {"one_already_on", "set 2; set 1", 1, 0, 1, "pulse 1"},
    {"count_0", "set 2; set 1", 1, 3, 0, "pulse 1"},
    {"negative_ms", "set 2", 1, -4, 6, ""},
    // runs on the other outputs switch them and count, and step nothing
    {"direction", "set 2; pulse 1", 2, 1, 3, "pulse 1"},
    {"y_direction", "set 5", 5, 0, 2, "pulse 4"},
    {"run_line", "set 3", 3, 0, 2, ""},
    {"no_output", "set 2", 9, 5, 3, "pulse 1"},
    {"output_0", "", 0, 0, 2, ""},
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class PulseRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(PulseRuns, AsPulseByPulse) {
  const RunCase& c = GetParam();
  MotionModel booked;
  MotionModel played;
  std::vector<StepPoint> bookedCorners;
  std::vector<StepPoint> playedCorners;
  booked.onCorner(logCorner, &bookedCorners);
  played.onCorner(logCorner, &playedCorners);
  play(booked, c.before);
  play(played, c.before);
  booked.pulses(c.output, c.ms, c.count);
  for (int32_t i = 0; i < c.count; ++i) {
    played.set(c.output);
    played.wait(c.ms);
    played.clear(c.output);
    played.wait(c.ms);
  }
  play(booked, c.after);
  play(played, c.after);
  EXPECT_EQ(booked.position(), played.position());
  for (int axis : {AXIS_X, AXIS_Y}) {
    const auto& b = booked.axis(axis);
    const auto& p = played.axis(axis);
    EXPECT_EQ(b.positivePulses, p.positivePulses) << "axis " << axis;
    EXPECT_EQ(b.negativePulses, p.negativePulses) << "axis " << axis;
    EXPECT_EQ(b.directionWrites, p.directionWrites) << "axis " << axis;
    EXPECT_EQ(b.min, p.min) << "axis " << axis;
    EXPECT_EQ(b.max, p.max) << "axis " << axis;
  }
  EXPECT_EQ(booked.boardCalls(), played.boardCalls());
  EXPECT_EQ(booked.waitMilliseconds(), played.waitMilliseconds());
  EXPECT_EQ(booked.segmentCount(), played.segmentCount());
  EXPECT_EQ(bookedCorners, playedCorners);
  for (int32_t output = 1; output <= 8; ++output) {
    EXPECT_EQ(booked.isOn(output), played.isOn(output)) << "output " << output;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, PulseRuns, ::testing::ValuesIn(RUN_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The report's writer must tell the board when the file did not take it.
TEST(PreviewWriters, ReportAWriteFailure) {
  const int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full on this system";
  MotionModel m;
  play(m, "set 2; pulse 1");
  board::sim::RecordText out(full, board::sim::Sink::console);
  board::sim::writeReport(out, m, false);
  EXPECT_EQ(out.finish(), ENOSPC);
  close(full);
}

}  // namespace
