// The plan as the operator reads it before the confirmation: the drawing's
// size and place in millimetres, and the run's moves, pulses, waits and time.
#pragma once

#include <cstdint>
#include <string>

#include "calibration.h"
#include "run_plan.h"
#include "wide_count.h"

namespace fractrace {

using board::WideCount;

// "Drawing: W x H mm, X from A to B mm and Y from C to D mm of the pen's start."
// (or that nothing is drawn), with its line end.
std::string drawingLine(const RunPlan& plan, const Calibration& calibration);

// "Run: M moves, P pulses, S s of waits, about H:MM:SS at the machine." with
// its line end: the waits of a pulse delay of delay milliseconds (>= 0), and
// the time of the run's board calls at msPerCall milliseconds each.
std::string runLine(const RunPlan& plan, int32_t delay, double msPerCall);

// The run's waits in milliseconds: two of delay (>= 0) per pulse.
WideCount waitMilliseconds(const RunPlan& plan, int32_t delay);

// The run's board calls: two direction writes per iteration, two calls per
// pulse, and the power-down after it.
uint64_t runBoardCalls(const RunPlan& plan);

// "H:MM:SS" of a number of seconds; the hours take as many digits as they need.
std::string clockText(WideCount seconds);

}  // namespace fractrace
