// The fixed call sequences of the board output layer, as the board sees them.
#include <gtest/gtest.h>

#include "board_outputs.h"
#include "recording_board.h"

namespace {

using Calls = std::vector<std::string>;
using recording_board::operator+;

// Clears the recording board's call log before each test, so that each expected list holds only
// the calls that one test makes.
class BoardSequences : public ::testing::Test {
 protected:
  void SetUp() override { recording_board::reset(); }
};

// The list fixes the exact order: output 0 is opened, outputs 1 to 8 are cleared one by one, and
// only then are 3 and 6 set.
TEST_F(BoardSequences, PowerUpOpensClearsAllThenRaisesRunLines) {
  board::powerUp();
  EXPECT_EQ(recording_board::calls(),
            (Calls{"open 0", "clear 1", "clear 2", "clear 3", "clear 4", "clear 5", "clear 6",
                   "clear 7", "clear 8", "set 3", "set 6"}));
}

// Outputs 3 and 6 are cleared first, then cleared again with all the others from 1 to 8, so they
// drop before any other line is touched.
TEST_F(BoardSequences, PowerDownDropsRunLinesBeforeClearingAll) {
  board::powerDown();
  EXPECT_EQ(recording_board::calls(),
            (Calls{"clear 3", "clear 6", "clear 1", "clear 2", "clear 3", "clear 4", "clear 5",
                   "clear 6", "clear 7", "clear 8"}));
}

// Each edge is followed by a wait of the same length, even when that length is 0, so a pulse is
// always four calls.
TEST_F(BoardSequences, StepPulseWaitsAfterEachEdge) {
  struct Case {
    int output;
    int ms;
    Calls calls;
  };
  const Case cases[] = {
      {1, 0, {"set 1", "wait 0", "clear 1", "wait 0"}},
      {4, 5, {"set 4", "wait 5", "clear 4", "wait 5"}},
  };
  for (const Case& c : cases) {
    // The fixture resets only once per test, so each case resets again; otherwise the second
    // case's log would begin with the first case's calls.
    recording_board::reset();
    board::stepPulse(c.output, c.ms);
    EXPECT_EQ(recording_board::calls(), c.calls) << "output " << c.output << ", " << c.ms << " ms";
  }
}

// A count of 0 makes no calls at all, and a count of 3 is exactly one pulse's four calls three
// times over, joined by operator+.
TEST_F(BoardSequences, StepPulsesAreThatManyStepPulses) {
  struct Case {
    int output;
    int ms;
    int count;
    Calls calls;
  };
  const Calls one = {"set 1", "wait 0", "clear 1", "wait 0"};
  const Case cases[] = {
      {1, 0, 0, {}},
      {4, 3, 1, {"set 4", "wait 3", "clear 4", "wait 3"}},
      {1, 0, 3, one + one + one},
  };
  for (const Case& c : cases) {
    recording_board::reset();
    board::stepPulses(c.output, c.ms, c.count);
    EXPECT_EQ(recording_board::calls(), c.calls) << c.count << " on output " << c.output;
  }
}

}  // namespace
