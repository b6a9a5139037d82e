// The run's status line on standard error, while the machine runs: the share
// done, the time gone and the time left, drawn over itself on a terminal and
// erased at the end and at an ending signal, so the terminal is left clean.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "run_plan.h"
#include "status_terminal.h"

namespace fractrace {

class ProgressLine {
 public:
  // A line for the run of this plan with a pulse wait of delay milliseconds and
  // board calls of msPerCall milliseconds; off unless statusTerminal() allows it.
  ProgressLine(const RunPlan& plan, int32_t delay, double msPerCall);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool on() const { return terminal_ != StatusTerminal::none; }
  // The iteration at which check() is next due.
  int32_t nextCheck() const { return next_; }
  // At the end of iteration i, with passesDone passes of the line drawer made:
  // draws the line anew if a quarter second has gone since it was last drawn.
  // Returns the iteration of the next check, a twentieth of a second on at
  // the pace seen.
  int32_t check(int32_t i, uint64_t passesDone);
  // While the move of iteration i pulses, with passesDone passes of the run
  // made (the move's own counted by its pulses): draws the line anew if a
  // quarter second has gone since it was last drawn, as check() does.
  void during(int32_t i, uint64_t passesDone);
  // How many pulses at a pulse wait of delay milliseconds (> 0) take about the
  // time between two drawings: a move's pulses go in runs of that many, with a
  // look at the line after each.
  static int32_t pulsesBetweenLooks(int32_t delay);
  // Around a line of console text on out: the status line is taken away before
  // it and drawn again after it, when both are on one terminal.
  void beforeConsoleLine();
  void afterConsoleLine(std::FILE* out);
  // Draws the line at 100 % and erases it for good.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  void drawIfDue(Clock::time_point now, int32_t i, uint64_t passesDone);
  void draw(double doneMs, double elapsedMs);
  void show();

  StatusTerminal terminal_;
  bool aroundConsole_;
  double iterationMs_, passMs_, totalMs_;
  Clock::time_point start_, lastCheck_, lastDraw_;
  int32_t next_ = 1;
  int32_t lastIteration_ = 0;
  bool drawn_ = false;
  char line_[128] = {};
  std::size_t size_ = 0;
};

}  // namespace fractrace
