// The scale and the caption lines a program hands to its run's preview.
#include "preview_notes.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace process {
namespace {

double scale[2] = {};
volatile std::sig_atomic_t scaleKnown = 0;
char lines[MAX_CAPTION_LINES][CAPTION_LINE_SIZE] = {};
// Published after its line is complete, so a handler never reads half a line.
volatile std::sig_atomic_t lineCount = 0;

}  // namespace

void declareStepsPerMm(double x, double y) {
  scale[0] = x;
  scale[1] = y;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  scaleKnown = 1;
}

bool stepsPerMmKnown() { return scaleKnown != 0; }

double stepsPerMm(int axis) { return axis == 0 || axis == 1 ? scale[axis] : 0.0; }

void addCaptionLine(const char* text) {
  const int index = lineCount;
  if (index >= MAX_CAPTION_LINES) return;
  std::strncpy(lines[index], text, CAPTION_LINE_SIZE - 1);
  lines[index][CAPTION_LINE_SIZE - 1] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  lineCount = index + 1;
}

int captionLineCount() { return lineCount; }

const char* captionLine(int index) {
  return index >= 0 && index < lineCount ? lines[index] : nullptr;
}

}  // namespace process
