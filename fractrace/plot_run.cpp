// Framing of the plot run: iteration count, progress lines, one move per iteration.
#include "plot_run.h"

#include "dragon_path.h"
#include "segment_stepper.h"

namespace fractrace {
namespace {

void printCount(std::FILE* out, int32_t count) {
  std::fprintf(out, "%8ld\n", static_cast<long>(count));
}

// Where the run stands while a move pulses, for the status line's look
// between the move's runs of pulses.
struct MoveUnderWay {
  ProgressLine* line;
  int32_t i;
  uint64_t passesBefore;
};

void lookDuringMove(void* context, int32_t pulsesMade) {
  const auto* move = static_cast<const MoveUnderWay*>(context);
  move->line->during(move->i, move->passesBefore + static_cast<uint32_t>(pulsesMade));
}

}  // namespace

// A progress line between the status line's erasure and its return.
void printProgress(std::FILE* out, int32_t i, ProgressLine* progress) {
  if (progress == nullptr) return printCount(out, i);
  progress->beforeConsoleLine();
  printCount(out, i);
  progress->afterConsoleLine(out);
}

StepPosition runPlot(int32_t n, double c, const AxisCalibration& x, const AxisCalibration& y,
                     int32_t delay, std::FILE* out, ProgressLine* progress) {
  SegmentStepper stepper = setUp(x, y, delay);
  DragonPath path = startPath(c);
  const auto iterations = iterationCount(n);
  std::fputs("\n\n", out);
  if (!iterations || *iterations < 2) {
    printCount(out, 1);
    return stepper.position;
  }
  const int32_t m = *iterations;
  // The status line costs an iteration one comparison; m < 2^31 - 1, so "never" is INT32_MAX.
  int32_t nextCheck = progress != nullptr ? progress->nextCheck() : INT32_MAX;
  uint64_t passesDone = 0;
  // With slept pulses one move may last longer than the line may wait: the
  // line is looked at between its runs of pulses too.
  MoveUnderWay move{progress, 0, 0};
  if (progress != nullptr && progress->on() && delay > 0) {
    stepper.tick = lookDuringMove;
    stepper.tickContext = &move;
    stepper.tickPulses = ProgressLine::pulsesBetweenLooks(delay);
  }
  for (int32_t i = 1; i < m; ++i) {
    if ((i & 127) == 0) [[unlikely]]
      printProgress(out, i, progress);
    advance(path, turnBit(i));
    move.i = i;
    move.passesBefore = passesDone;
    // Also when the target stayed: the call still writes both directions.
    passesDone += static_cast<uint32_t>(moveTo(stepper, path.target.x, path.target.y));
    if (i == nextCheck) [[unlikely]]
      nextCheck = progress->check(i, passesDone);
  }
  if (progress != nullptr) progress->finish();
  printCount(out, m);
  return stepper.position;
}

}  // namespace fractrace
