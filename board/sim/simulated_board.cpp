// The simulated board's records and the operations that are not inline.
#include "simulated_board.h"

#include <cstdlib>

#include "../board_outputs.h"
#include "../wait_clock.h"
#include "fast_waits.h"
#include "preview_writer.h"
#include "process_end.h"

namespace board::sim {

constinit SimulatedBoard theBoard;

namespace {

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool finishAtOrderlyEnd() {
  const process::Uninterruptible stretch;
  return theBoard.finishRecords(false);
}

void finishAtEndingSignal() { theBoard.finishRecords(true); }

}  // namespace

SimulatedBoard::~SimulatedBoard() {
  const process::Uninterruptible stretch;
  finishRecords(false);
}

void SimulatedBoard::open(int32_t cardAddress) {
  const process::Uninterruptible stretch;
  if (!opened_) {
    opened_ = true;
    openRecords();
  }
  trace_.open(cardAddress);
  motion_.open(cardAddress);
}

void SimulatedBoard::bookWait(int32_t ms) { book<&TraceWriter::wait, &MotionModel::wait>(ms); }

void SimulatedBoard::pace(int32_t ms) {
  WaitClock clock;
  pacer_.wait(clock, ms);
}

void SimulatedBoard::pulses(int32_t output, int32_t ms, int32_t count) {
  // A sleep must never sit inside a stretch, and a number the board has no
  // output for has no ready-made line: those go one operation at a time.
  if (!fast_ || output < 1 || output > OUTPUT_COUNT) {
    for (int32_t pulse = 0; pulse < count; ++pulse) {
      set(output);
      wait(ms);
      clear(output);
      wait(ms);
    }
    return;
  }
  while (count > 0) {
    // The trace takes a buffer's worth at most, so a stretch writes out one
    // buffer at most, as a single operation's stretch does.
    const process::Uninterruptible stretch;
    const int32_t booked = trace_.pulses(output, ms, count);
    motion_.pulses(output, ms, booked);
    count -= booked;
  }
}

void SimulatedBoard::openRecords() {
  fast_ = fastWaits(std::getenv("BOARD_FAST"));
  // Opened at start, so that a bad path is reported before the run rather than
  // after it; each is checked against those opened before it.
  const RecordFile* opened[] = {&trace_.record(), &plot_.record(), &report_};
  if (const char* path = setting("BOARD_TRACE")) trace_.start(path, opened, 0);
  if (const char* path = setting("BOARD_PLOT")) plot_.start(path, opened, 1);
  if (plot_.on()) motion_.onCorner(PlotWriter::atCorner, &plot_);
  if (const char* path = setting("BOARD_REPORT")) report_.open(path, opened, 2);
  if (trace_.record().fd() >= 0 || plot_.record().fd() >= 0 || report_.fd() >= 0) {
    process::atFinish(finishAtOrderlyEnd);
    process::onEndingSignal(finishAtEndingSignal);
    guarded_ = true;
  }
}

bool SimulatedBoard::finishRecords(bool interrupted) {
  if (finished_) return complete_;
  finished_ = true;
  bool complete = trace_.finish();
  complete = plot_.finish(motion_, interrupted) && complete;
  complete = finishReport(interrupted) && complete;
  complete_ = complete;
  return complete;
}

bool SimulatedBoard::finishReport(bool interrupted) {
  if (report_.writable()) {
    RecordText out(report_.fd(), report_.direct() ? Sink::direct : Sink::newFile);
    writeReport(out, motion_, interrupted);
    if (const int error = out.finish()) report_.fail(error);
  }
  return report_.complete();
}

}  // namespace board::sim

namespace board {

void openBoard(int32_t cardAddress) { sim::theBoard.open(cardAddress); }
void stepPulses(int32_t output, int32_t ms, int32_t count) {
  sim::theBoard.pulses(output, ms, count);
}

}  // namespace board
