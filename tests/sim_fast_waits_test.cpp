// Which values of BOARD_FAST make the simulated board count its waits instead of
// sleeping them, and which are said on standard error.
#include <gtest/gtest.h>

#include <string>

#include "sim/fast_waits.h"
#include "stderr_capture.h"

namespace {

// Each case pairs a BOARD_FAST value, with nullptr meaning unset, with the expected fastWaits
// result and with whether one line goes to standard error.
TEST(FastWaits, AYesOrANoInAnyCaseAndAnythingElseIsSaid) {
  struct Case {
    const char* value;
    bool fast;
    bool said;
  };
  // Only exact spellings count: "00", " 1" and "ye" are said and slept, so no trimming, number
  // parsing or prefix matching happens.
  const Case cases[] = {
      {nullptr, false, false}, {"", false, false},    {"0", false, false}, {"no", false, false},
      {"False", false, false}, {"OFF", false, false}, {"1", true, false},  {"yes", true, false},
      {"TRUE", true, false},   {"On", true, false},   {"2", false, true},  {"maybe", false, true},
      {"yess", false, true},   {"ye", false, true},   {" 1", false, true}, {"00", false, true},
  };
  for (const Case& c : cases) {
    const std::string shown = c.value == nullptr ? "(unset)" : c.value;
    // A fresh capture per case keeps each case's standard error apart.
    test_support::StderrCapture captured;
    EXPECT_EQ(board::sim::fastWaits(c.value), c.fast) << shown;
    const std::string said = captured.take();
    if (c.said) {
      EXPECT_EQ(said, "BOARD_FAST=" + shown +
                          " is neither a yes (1, yes, true, on) nor a no (0, no, false, off); "
                          "the waits are slept.\n");
    } else {
      EXPECT_EQ(said, "") << shown;
    }
  }
}

}  // namespace
