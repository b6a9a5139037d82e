// fractrace: plots or mills a dragon curve from the calibration in
// "stepcfg2.txt" and a short operator dialogue.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "board_outputs.h"
#include "calibration.h"
#include "dialogue.h"
#include "input_file.h"
#include "plan_text.h"
#include "plot_run.h"
#include "preview_notes.h"
#include "process_end.h"
#include "progress_line.h"
#include "read_files.h"
#include "refusal.h"
#include "run_plan.h"
#include "sample_calibration.h"
#include "standard_streams.h"
#include "usage.h"

namespace {

// The shortest text that reads back as the same double, the same on every platform.
std::string shortest(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// What the simulated board's preview cannot know: the inputs of the run and its scale.
void tellPreview(const fractrace::PlotParameters& p, const fractrace::Calibration& calibration) {
  using fractrace::stepsPerMm;
  process::declareStepsPerMm(std::fabs(stepsPerMm(calibration.x)),
                             std::fabs(stepsPerMm(calibration.y)));
  const std::string run = "fractrace: order " + std::to_string(p.n) + ", c = " + shortest(p.c) +
                          " mm, pulse delay " + std::to_string(p.delay) + " ms";
  process::addCaptionLine(run.c_str());
  std::string axes = "Calibration:";
  for (const auto& [name, axis] : {std::pair{" X ", &calibration.x}, {"; Y ", &calibration.y}}) {
    axes += std::string(name) + std::to_string(axis->steps) + " steps per " + shortest(axis->mm) +
            " mm, polarity " + std::to_string(axis->dir);
  }
  process::addCaptionLine(axes.c_str());
}

// The plan of the accepted run on standard error, before the go-ahead is asked for.
fractrace::RunPlan tellPlan(const fractrace::PlotParameters& p,
                            const fractrace::Calibration& calibration, double msPerCall) {
  const fractrace::RunPlan plan = fractrace::planRun(p.n, p.c, calibration.x, calibration.y);
  const std::string lines =
      fractrace::drawingLine(plan, calibration) + fractrace::runLine(plan, p.delay, msPerCall);
  std::fputs(lines.c_str(), stderr);
  std::fflush(stderr);
  return plan;
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace fractrace;
  process::guardStandardStreams();
  if (process::answerHelpOrVersion(argc, argv, ABOUT)) return process::finishProcess(0);
  // Named before power-up opens the board's records, so that none replaces it.
  process::declareReadFile(CALIBRATION_FILE);
  // The pace of a board call: on the real board a USB call, on the simulated one almost nothing.
  const double msPerCall = board::timedPowerUp();

  // Early stops leave the board as power-up left it and the file to the process end.
  const OpenedInput opened = openInputFile(CALIBRATION_FILE);
  if (opened.file == nullptr) {
    if (opened.unopened) {
      // A file that is there but cannot be read is said first, so that the
      // dialogue's "not found" that follows reads as its consequence.
      const bool unreadable = opened.problem[0] != '\0';
      if (unreadable) tellCalibrationCannotBeRead(stderr, CALIBRATION_FILE, opened.problem);
      std::printf("File %s not found.\n", CALIBRATION_FILE);
      if (!unreadable) tellWhereSampleCalibrationIs(stderr, CALIBRATION_FILE);
    } else {
      refuse(stdout, CALIBRATION_FILE, opened.problem);
    }
    return process::finishProcess(1);
  }
  std::FILE* file = opened.file;
  const auto calibration = readCalibration(file, stdout);
  if (!calibration) return process::finishProcess(1);

  std::optional<RunPlan> plan;
  const DialogueResult dialogue =
      holdDialogue(stdin, stdout, *calibration, [&](const PlotParameters& p) {
        tellPreview(p, *calibration);
        plan = tellPlan(p, *calibration, msPerCall);
      });
  if (dialogue.answer == Answer::refused) return process::finishProcess(1);
  if (dialogue.answer == Answer::declined) return process::finishProcess(0);

  const PlotParameters& p = dialogue.parameters;
  ProgressLine progress(*plan, p.delay, msPerCall);
  runPlot(p.n, p.c, calibration->x, calibration->y, p.delay, stdout,
          progress.on() ? &progress : nullptr);
  board::powerDown();
  // Always 0.00000: nothing is measured, but operators' scripts read this closing line.
  std::printf("\n%12.5lf\n", 0.0);
  // The records are finished while the calibration is still open, so none of
  // them can be made to replace it.
  const int status = process::finishProcess(0);
  std::fclose(file);
  return status;
}
