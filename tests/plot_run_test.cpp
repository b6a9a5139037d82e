// Facts about whole plot runs: the lines the operator sees, and per iteration
// the direction writes and the pulses the board sees.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "plot_run.h"
#include "recording_board.h"

namespace {

using Calls = std::vector<std::string>;
using fractrace::AxisCalibration;

// What one iteration did: its two direction writes and its pulses per step output.
struct Iteration {
  // The two direction writes exactly as recorded, X on output 2 first, then Y on output 5.
  std::string xDir, yDir;
  // The count of "set" calls on output 1 (X) and output 4 (Y); clears, waits and console lines are
  // not counted.
  int xPulses = 0, yPulses = 0;
};

// Splits a run's calls at the X direction write that begins every iteration.
std::vector<Iteration> iterations(const Calls& calls) {
  // Builds one Iteration per "set 2" or "clear 2"; every pulse after it is credited to that latest
  // iteration, so a pulse is only expected after an X direction write.
  std::vector<Iteration> out;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string& call = calls[i];
    if (call == "set 2" || call == "clear 2") {
      // The call right after the X direction write is taken as the Y one; `at` throws if the X
      // write is the last call.
      out.push_back({call, calls.at(i + 1)});
      ++i;
    } else if (call == "set 1") {
      ++out.back().xPulses;
    } else if (call == "set 4") {
      ++out.back().yPulses;
    }
  }
  return out;
}

std::string consoleText(const Calls& calls) {
  std::string text;
  for (const std::string& call : calls) {
    // Takes only the console output: `rfind` at position 0 tests the "out " prefix, and
    // `substr(4)` strips it.
    if (call.rfind("out ", 0) == 0) text += call.substr(4);
  }
  return text;
}

class PlotRun : public ::testing::Test {
 protected:
  // Each test starts from an empty call list; tests that run several plots reset again themselves.
  void SetUp() override { recording_board::reset(); }

  fractrace::StepPosition run(int32_t n, double c, AxisCalibration x, AxisCalibration y,
                              int32_t delay = 0) {
    const auto end = fractrace::runPlot(n, c, x, y, delay, recording_board::console());
    // Flushed so that buffered console text is among the recorded calls before a test reads them.
    std::fflush(recording_board::console());
    return end;
  }
};

TEST_F(PlotRun, OrdersWithoutIterationsPrintOneAndMoveNothing) {
  // These orders lie outside -4 to 25, so there is no iteration; only the header and a count of 1
  // are printed.
  for (int32_t n : {-5, -6, INT32_MIN, 26, 27, INT32_MAX}) {
    recording_board::reset();
    run(n, 0.75, {200, 1.0, 1}, {200, 1.0, 1});
    EXPECT_EQ(recording_board::calls(), Calls{"out \n\n       1\n"}) << "n = " << n;
  }
}

TEST_F(PlotRun, OrderMinusFourMakesOneStandingIteration) {
  // Order n runs 2^(n+5) - 1 iterations, so one here; the printed count is iterations plus one.
  run(-4, 0.75, {200, 1.0, 1}, {200, 1.0, 1});
  EXPECT_EQ(recording_board::calls(), (Calls{"out \n\n", "set 2", "set 5", "out        2\n"}));
}

TEST_F(PlotRun, OrderMinusThreeDrawsOneYMove) {
  run(-3, 0.75, {200, 1.0, 1}, {200, 1.0, 0});
  const auto its = iterations(recording_board::calls());
  ASSERT_EQ(its.size(), 3u);
  for (const Iteration& it : its) {
    EXPECT_EQ(it.xDir, "set 2");
    EXPECT_EQ(it.yDir, "clear 5");
    EXPECT_EQ(it.xPulses, 0);
  }
  EXPECT_EQ(its[0].yPulses, 0);
  EXPECT_EQ(its[1].yPulses, 0);
  // With c = 0.75, a move is 1.5 mm, or 300 steps at 200 steps per mm; an axis move emits 300 - 2
  // = 298 pulses.
  EXPECT_EQ(its[2].yPulses, 298);
  EXPECT_EQ(consoleText(recording_board::calls()), "\n\n       4\n");
}

TEST_F(PlotRun, OrderFivePrintsProgressEvery128AndMoves511Times) {
  run(5, 0.75, {200, 1.0, 1}, {200, 1.0, 1});
  EXPECT_EQ(consoleText(recording_board::calls()),
            "\n\n     128\n     256\n     384\n     512\n     640\n     768\n     896\n    1024\n");
  const auto its = iterations(recording_board::calls());
  ASSERT_EQ(its.size(), 1023u);
  int moves = 0;
  for (const Iteration& it : its) {
    if (it.xPulses + it.yPulses > 0) {
      ++moves;
      EXPECT_EQ(it.xPulses + it.yPulses, 298);
    }
  }
  EXPECT_EQ(moves, 511);
}

TEST_F(PlotRun, ProgressLineComesAfterEarlierIterations) {
  // Two steps per millimetre and c = 0.25: every move is one step, so no pulse.
  run(3, 0.25, {2, 1.0, 1}, {2, 1.0, 1});
  const Calls& calls = recording_board::calls();
  ASSERT_GE(calls.size(), 256u);
  EXPECT_EQ(calls[0], "out \n\n");
  // Index 0 is the header and indices 1 to 254 hold two direction writes for each of 127
  // iterations, so the progress line lands at 255.
  EXPECT_EQ(calls[255], "out      128\n");  // after 127 iterations of two writes each
  EXPECT_EQ(calls.back(), "out      256\n");
  for (const std::string& call : calls) {
    // Every other call must be a direction write, on output 2 or 5.
    EXPECT_TRUE(call.rfind("out ", 0) == 0 || call.back() == '2' || call.back() == '5') << call;
  }
}

TEST_F(PlotRun, NonBinaryStepsPerMmAbsorbTheLeftovers) {
  // 333 steps per 2 mm: X moves measure 249.75 steps.
  run(-1, 0.75, {333, 2.0, 1}, {200, 1.0, 1});
  const auto its = iterations(recording_board::calls());
  ASSERT_EQ(its.size(), 15u);
  // 166.5 steps per mm times 1.5 mm gives 249.75 steps per move; the carried quarter steps make
  // some moves pulse 248 times instead of 247.
  const std::map<int, int> xPulses{{4, 247}, {6, 248}, {8, 248}, {14, 247}};
  const std::map<int, int> yPulses{{3, 298}, {11, 298}, {13, 298}};
  for (int i = 1; i <= 15; ++i) {
    const Iteration& it = its[i - 1];
    EXPECT_EQ(it.xPulses, xPulses.count(i) ? xPulses.at(i) : 0) << "iteration " << i;
    EXPECT_EQ(it.yPulses, yPulses.count(i) ? yPulses.at(i) : 0) << "iteration " << i;
    EXPECT_EQ(it.xDir, "set 2") << "iteration " << i;
    EXPECT_EQ(it.yDir, i <= 10 ? "set 5" : "clear 5") << "iteration " << i;
  }
  EXPECT_EQ(consoleText(recording_board::calls()), "\n\n      16\n");
}

TEST_F(PlotRun, OneStepMovesEmitNothingWhileThePositionAdvances) {
  const auto end = run(-1, 0.25, {2, 1.0, 1}, {2, 1.0, 1});
  for (const std::string& call : recording_board::calls()) {
    EXPECT_NE(call, "set 1");
    EXPECT_NE(call, "set 4");
  }
  // Each 1-step move still moves the bookkept position, here ending at 4 steps along X and -1
  // along Y.
  EXPECT_EQ(end.xs, 4.0);
  EXPECT_EQ(end.ys, -1.0);
}

TEST_F(PlotRun, DelayPacesPulsesAndPositionFollowsTargets) {
  const auto end = run(-2, 0.75, {200, 1.0, 0}, {200, 1.0, 1}, 5);
  const Calls& calls = recording_board::calls();
  const auto its = iterations(calls);
  ASSERT_EQ(its.size(), 7u);
  for (int i = 1; i <= 7; ++i) {
    const Iteration& it = its[i - 1];
    EXPECT_EQ(it.xDir, "clear 2") << "iteration " << i;
    EXPECT_EQ(it.yDir, "set 5") << "iteration " << i;
    EXPECT_EQ(it.xPulses, (i == 4 || i == 6) ? 298 : 0) << "iteration " << i;
    EXPECT_EQ(it.yPulses, i == 3 ? 298 : 0) << "iteration " << i;
  }
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] == "set 1" || calls[i] == "set 4") {
      // With a delay of 5, each pulse is recorded as set, wait 5, clear, wait 5.
      EXPECT_EQ(calls[i + 1], "wait 5");
      EXPECT_EQ(calls[i + 3], "wait 5");
    }
  }
  EXPECT_EQ(end.xs, 600.0);
  EXPECT_EQ(end.ys, 300.0);
  EXPECT_EQ(consoleText(calls), "\n\n       8\n");
}

}  // namespace
