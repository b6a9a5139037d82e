// The dry pass: what a whole run will do (moves, pulses, where the pen goes),
// worked out from the same path and the same stepper arithmetic as the run,
// with no board call, in memory that does not grow with the order.
#pragma once

#include <cstdint>

#include "calibration.h"

namespace fractrace {

// One axis of a run: its step pulses, and the least and largest position the
// pulses reach, in steps from the start in the path's own direction (the
// stepper's targets; the direction polarity does not mirror them).
struct AxisPlan {
  uint64_t pulses = 0;
  int64_t min = 0;
  int64_t max = 0;
};

struct RunPlan {
  uint32_t iterations = 0;  // moveTo calls, two direction writes each
  uint32_t moves = 0;       // iterations that move the target
  uint64_t passes = 0;      // the line drawer's passes, pulsing or not
  AxisPlan x, y;
};

// The plan of the run of order n with moves of 2·c millimetres on this
// calibration, for parameters the dialogue has accepted.
RunPlan planRun(int32_t n, double c, const AxisCalibration& x, const AxisCalibration& y);

}  // namespace fractrace
