// The simulated board's records and the operations that are not inline.
#include "simulated_board.h"

#include <cstdlib>

#include "../board_outputs.h"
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

// The orderly end: a signal arriving meanwhile waits until the records are
// complete, and then ends the process as it would have.
bool finishAtOrderlyEnd() {
  process::beginUninterruptible();
  const bool complete = theBoard.finishRecords(false);
  process::endUninterruptible();
  return complete;
}

void finishAtEndingSignal() { theBoard.finishRecords(true); }

}  // namespace

SimulatedBoard::~SimulatedBoard() { finishRecords(false); }

void SimulatedBoard::open(int32_t cardAddress) {
  process::beginUninterruptible();
  if (!opened_) {
    opened_ = true;
    openRecords();
  }
  trace_.open(cardAddress);
  motion_.open(cardAddress);
  process::endUninterruptible();
}

void SimulatedBoard::bookWait(int32_t ms) {
  process::beginUninterruptible();
  trace_.wait(ms);
  motion_.wait(ms);
  process::endUninterruptible();
}

void SimulatedBoard::openRecords() {
  fast_ = fastWaits(std::getenv("BOARD_FAST"));
  // Opened at start, so that a bad path is reported before the run rather than
  // after it; each is checked against those opened before it.
  const RecordFile* opened[] = {&trace_.record(), &plot_, &report_};
  if (const char* path = setting("BOARD_TRACE")) trace_.start(path, opened, 0);
  if (const char* path = setting("BOARD_PLOT")) plot_.open(path, opened, 1);
  if (const char* path = setting("BOARD_REPORT")) report_.open(path, opened, 2);
  if (trace_.record().fd() >= 0 || plot_.fd() >= 0 || report_.fd() >= 0) {
    process::atFinish(finishAtOrderlyEnd);
    process::onEndingSignal(finishAtEndingSignal);
  }
}

bool SimulatedBoard::finishRecords(bool interrupted) {
  if (finished_) return complete_;
  finished_ = true;
  bool complete = trace_.finish();
  complete = writeRecord(plot_, writePlot, interrupted) && complete;
  complete = writeRecord(report_, writeReport, interrupted) && complete;
  complete_ = complete;
  return complete;
}

bool SimulatedBoard::writeRecord(RecordFile& record,
                                 void (*writer)(RecordText&, const MotionModel&, bool),
                                 bool interrupted) {
  if (record.writable()) {
    RecordText out(record.fd(), record.direct());
    writer(out, motion_, interrupted);
    if (const int error = out.finish()) record.fail(error);
  }
  return record.complete();
}

}  // namespace board::sim

namespace board {

void openBoard(int32_t cardAddress) { sim::theBoard.open(cardAddress); }

}  // namespace board
