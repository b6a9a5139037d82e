// What a run must stay within so that every iteration of it is defined: the
// check made on c once the order and c are known, before anything moves.
#pragma once

#include <cstdint>

#include "calibration.h"

namespace fractrace {

// A single move must fit a 32-bit step count with room for the sub-step leftover.
inline constexpr double MAX_MOVE_STEPS = 2147483645.0;

// Every target, converted to steps, must lie this close to the start on each
// axis: positions then stay in the 32-bit range the machine counts in, where a
// double holds them to 2^-21 of a step, so the bookkept position stays within a
// leftover step of the target and every move measured from it keeps to
// MAX_MOVE_STEPS.
inline constexpr double MAX_REACH_STEPS = 2147483645.0;

// Every target must lie this close to the start, in millimetres: beyond any
// machine, and so far inside the largest double (about 1.8e308) that the
// rounding of the moves added up cannot carry a target out of range.
inline constexpr double MAX_REACH_MM = 1e300;

enum class RunFit {
  fits,
  moveTooLong,    // one move of 2·c mm exceeds MAX_MOVE_STEPS on an axis
  reachTooFarMm,  // a target of the order lies beyond MAX_REACH_MM
  reachTooFar,    // a target of the order lies beyond MAX_REACH_STEPS on an axis
};

// Whether the run of order n with moves of 2·c millimetres (c finite) stays within
// the bounds above on this calibration.
RunFit runFits(int32_t n, double c, const Calibration& calibration);

}  // namespace fractrace
