// The simulated board: stands in for the interface board wherever the board
// library is not bound. It follows the eight outputs with a motion model and,
// as the environment asks, records every operation (BOARD_TRACE), draws the
// pen's path (BOARD_PLOT), reports the run (BOARD_REPORT) and counts the waits
// instead of sleeping them (BOARD_FAST=1). The records are complete at every
// orderly end of the process and, marked as interrupted, when an ending signal
// stops it.
#pragma once

#include <cstdint>

#include "../pacer.h"
#include "ending_signals.h"
#include "motion.h"
#include "preview_writer.h"
#include "record_file.h"
#include "record_text.h"
#include "trace_writer.h"

namespace board::sim {

class SimulatedBoard {
 public:
  constexpr SimulatedBoard() = default;
  // Completes the records if the process ends without its orderly finish.
  ~SimulatedBoard();
  SimulatedBoard(const SimulatedBoard&) = delete;
  SimulatedBoard& operator=(const SimulatedBoard&) = delete;

  // The first open reads BOARD_TRACE, BOARD_PLOT, BOARD_REPORT and BOARD_FAST
  // from the environment and opens the records.
  void open(int32_t cardAddress);

  // Each operation's trace line and model update happen as one protected
  // stretch (ending_signals.h) once records are kept. Without records there is
  // no hook that could see the model half done, nor a trace, and a run of
  // millions of direction writes pays nothing for them (workload (a) of
  // benchmarks/speed_ratio.py).
  void set(int32_t output) { book<&TraceWriter::set, &MotionModel::set>(output); }
  void clear(int32_t output) { book<&TraceWriter::clear, &MotionModel::clear>(output); }
  // Counts ms milliseconds and, unless fast, sleeps them to the run's next
  // deadline (pacer.h); a negative wait, like 0, only yields.
  void wait(int32_t ms) {
    // A wait of 0 with no trace books nothing: a fast run's pulses pay two tests.
    if (trace_.on() || ms > 0) bookWait(ms);
    // Outside the booking: a long delay must not hold off an interrupt.
    if (!fast_) [[unlikely]]
      pace(ms);
  }

  // count step pulses on output, each set, wait ms, clear, wait ms. Fast
  // pulses on outputs 1..8 are booked at once, a buffer of trace at a time,
  // each part as one protected stretch; slept ones go pulse by pulse.
  void pulses(int32_t output, int32_t ms, int32_t count);

  // Whether output 1..8 is on; false for any other number.
  bool isOn(int32_t output) const { return motion_.isOn(output); }
  const MotionModel& motion() const { return motion_; }

  // Completes the trace up to the last operation and writes the plot and the
  // report of the motion so far, marked as interrupted if so. Only the first
  // call writes. Returns false when a record lost something, which it has said
  // on standard error. Async-signal-safe; outside a handler, call it inside a
  // protected stretch.
  bool finishRecords(bool interrupted);

 private:
  void openRecords();
  // The wait's trace line and its count, as one; out of line, so that the
  // tests above stay small enough to inline into every pulse.
  void bookWait(int32_t ms);
  // The slept part of a wait, out of line for the same reason.
  void pace(int32_t ms);
  // One operation on the trace and the model, booked as said above set().
  template <void (TraceWriter::*Traced)(int32_t), void (MotionModel::*Moved)(int32_t)>
  void book(int32_t value) {
    if (!guarded_) {
      (motion_.*Moved)(value);
      return;
    }
    const process::Uninterruptible stretch;
    (trace_.*Traced)(value);
    (motion_.*Moved)(value);
  }
  // Writes the report of the motion so far and completes its record.
  bool finishReport(bool interrupted);

  MotionModel motion_;
  TraceWriter trace_;
  PlotWriter plot_;
  RecordFile report_{"report"};
  Pacer pacer_;
  bool fast_ = false;
  bool guarded_ = false;  // a record is kept: the hooks that finish it are in place
  bool opened_ = false;
  bool finished_ = false;
  bool complete_ = true;
};

// The one board of this process. It is constant-initialised, so using it costs
// no check; its records are opened by the first openBoard.
extern SimulatedBoard theBoard;

}  // namespace board::sim
