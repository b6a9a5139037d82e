// The motion model of the simulated board: follows the eight outputs as the
// stepper drivers would and keeps what a preview shows (position, pulse counts,
// extent, waits, the number of straight segments), in memory that does not grow
// with the run. It knows only outputs, never the programs.
#pragma once

#include <cstdint>

#include "../output_wiring.h"
#include "../wide_count.h"

namespace board::sim {

// A position in motor steps.
struct StepPoint {
  int64_t x = 0;
  int64_t y = 0;
  friend bool operator==(const StepPoint&, const StepPoint&) = default;
};

// Told of each corner of the pen's path as the model reaches it; context is
// what was handed to MotionModel::onCorner.
using CornerSink = void (*)(void* context, StepPoint corner);

// Per-axis totals; index with AXIS_X / AXIS_Y.
inline constexpr int AXIS_X = 0;
inline constexpr int AXIS_Y = 1;

struct AxisTotals {
  uint64_t positivePulses = 0;   // steps with the direction output on
  uint64_t negativePulses = 0;   // steps with the direction output off
  uint64_t directionWrites = 0;  // every set or clear of the axis's direction output
  int64_t min = 0;               // extent of the position, in steps
  int64_t max = 0;
};

class MotionModel {
 public:
  constexpr MotionModel() = default;

  // Counts one open call; the outputs keep their state.
  void open(int32_t cardAddress);
  // Switches output 1..8 on; an off->on switch of a step output is one step.
  void set(int32_t output);
  // Switches output 1..8 off.
  void clear(int32_t output);
  // Adds a wait of ms milliseconds to the total (negative counts as 0).
  void wait(int32_t ms);
  // count step pulses on output 1..8 (count >= 0), booked at once as set,
  // wait ms, clear, wait ms would book them one by one.
  void pulses(int32_t output, int32_t ms, int32_t count);

  // Whether output 1..8 is on; false for any other number.
  bool isOn(int32_t output) const;

  StepPoint position() const { return position_; }
  const AxisTotals& axis(int which) const { return axes_[which]; }
  // open, set and clear calls, whatever their argument.
  uint64_t boardCalls() const { return boardCalls_; }
  // Sum of all waits in milliseconds: the least time the run takes.
  WideCount waitMilliseconds() const { return waitMs_; }

  // The path is its corners, which the model hands on and does not keep: the
  // start of every straight segment (a run of same-direction steps on one
  // axis), in order; with the current position after them they are the path.
  // sink (null: none) is called at each corner from now on.
  void onCorner(CornerSink sink, void* context) {
    cornerSink_ = sink;
    cornerContext_ = context;
  }
  // Number of straight segments of the path.
  uint64_t segmentCount() const { return segments_; }

 private:
  // count steps (count >= 1) on one axis in one direction.
  void steps(int axis, bool positive, uint64_t count);
  // A change of direction: the corner where the new segment starts.
  void turn(int heading);

  uint32_t outputs_ = 0;  // bit n-1 holds output n
  StepPoint position_;
  AxisTotals axes_[2];
  uint64_t boardCalls_ = 0;
  WideCount waitMs_;
  // heading_ is the direction of the last segment (axis * 2 + positive), -1
  // before the first step.
  uint64_t segments_ = 0;
  int heading_ = -1;
  CornerSink cornerSink_ = nullptr;
  void* cornerContext_ = nullptr;
};

// The per-call work is inline: a preview makes millions of direction writes,
// and slept pulses come call by call, so each must stay a few instructions.

inline void MotionModel::open(int32_t) { ++boardCalls_; }

inline void MotionModel::wait(int32_t ms) {
  if (ms > 0) waitMs_.add(static_cast<uint64_t>(ms));
}

inline bool MotionModel::isOn(int32_t output) const {
  if (output < 1 || output > OUTPUT_COUNT) return false;
  return (outputs_ >> (output - 1)) & 1u;
}

inline void MotionModel::set(int32_t output) {
  ++boardCalls_;
  // A real board ignores numbers it has no output for; so does this one.
  if (output < 1 || output > OUTPUT_COUNT) return;
  const uint32_t bit = 1u << (output - 1);
  const bool wasOn = (outputs_ & bit) != 0;
  outputs_ |= bit;
  switch (output) {
    case OUT_X_STEP:
      if (!wasOn) steps(AXIS_X, isOn(OUT_X_DIR), 1);
      break;
    case OUT_Y_STEP:
      if (!wasOn) steps(AXIS_Y, isOn(OUT_Y_DIR), 1);
      break;
    case OUT_X_DIR: ++axes_[AXIS_X].directionWrites; break;
    case OUT_Y_DIR: ++axes_[AXIS_Y].directionWrites; break;
    default: break;
  }
}

inline void MotionModel::clear(int32_t output) {
  ++boardCalls_;
  if (output < 1 || output > OUTPUT_COUNT) return;
  outputs_ &= ~(1u << (output - 1));
  if (output == OUT_X_DIR) ++axes_[AXIS_X].directionWrites;
  if (output == OUT_Y_DIR) ++axes_[AXIS_Y].directionWrites;
}

inline void MotionModel::pulses(int32_t output, int32_t ms, int32_t count) {
  if (count <= 0) return;
  const auto n = static_cast<uint64_t>(count);
  boardCalls_ += 2 * n;
  // At most 2 * (2^31 - 1)^2 at once, below 2^64; the sum goes on past it.
  if (ms > 0) waitMs_.add(2 * n * static_cast<uint64_t>(ms));
  if (output < 1 || output > OUTPUT_COUNT) return;
  const uint32_t bit = 1u << (output - 1);
  // An output already on makes no step with its first set; every later one does.
  const uint64_t firstStep = (outputs_ & bit) != 0 ? 1 : 0;
  outputs_ &= ~bit;
  switch (output) {
    case OUT_X_STEP:
      if (n > firstStep) steps(AXIS_X, isOn(OUT_X_DIR), n - firstStep);
      break;
    case OUT_Y_STEP:
      if (n > firstStep) steps(AXIS_Y, isOn(OUT_Y_DIR), n - firstStep);
      break;
    case OUT_X_DIR: axes_[AXIS_X].directionWrites += 2 * n; break;
    case OUT_Y_DIR: axes_[AXIS_Y].directionWrites += 2 * n; break;
    default: break;
  }
}

// Only the last position of a straight run can be a new extreme.
inline void MotionModel::steps(int axis, bool positive, uint64_t count) {
  const int heading = axis * 2 + (positive ? 1 : 0);
  // A corner only when the direction changes, so a straight run costs no call.
  if (heading != heading_) [[unlikely]]
    turn(heading);
  AxisTotals& totals = axes_[axis];
  int64_t& coordinate = axis == AXIS_X ? position_.x : position_.y;
  const auto distance = static_cast<int64_t>(count);
  if (positive) {
    totals.positivePulses += count;
    coordinate += distance;
    if (coordinate > totals.max) totals.max = coordinate;
  } else {
    totals.negativePulses += count;
    coordinate -= distance;
    if (coordinate < totals.min) totals.min = coordinate;
  }
}

}  // namespace board::sim
