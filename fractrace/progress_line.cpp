// Drawing and erasing the status line; its erasure at an ending signal.
#include "progress_line.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <string>

#include "ending_signals.h"
#include "plan_text.h"

namespace fractrace {
namespace {

constexpr double DRAW_EVERY_MS = 250.0;
constexpr double CHECK_EVERY_MS = 50.0;
constexpr int32_t LONGEST_STRIDE = int32_t{1} << 16;
constexpr double TRUSTED_PACE_MS = 2000.0;  // from then on the pace seen corrects the plan

// What erases the line now on the terminal, for the ending-signal hook: fixed
// storage, written whole before its size is published.
char eraseText[160];
volatile std::sig_atomic_t eraseSize = 0;

void eraseAtEndingSignal() {
  const std::sig_atomic_t size = eraseSize;
  if (size > 0) writeStatus(eraseText, static_cast<std::size_t>(size));
}

void eraseNow() {
  eraseAtEndingSignal();
  eraseSize = 0;
}

// Made ready before a line of width characters is drawn, so that the hook
// erases it whenever the signal comes; the blanks only ever grow, so a hook
// that runs while they do still writes blanks.
void prepareErase(StatusTerminal terminal, std::size_t width) {
  if (terminal == StatusTerminal::sequences) {
    std::memcpy(eraseText, "\r\x1b[K", 4);
    eraseSize = 4;
    return;
  }
  const std::size_t size = width + 6;  // the blanks drawn past the line too
  if (static_cast<std::size_t>(eraseSize) >= size) return;
  eraseText[0] = '\r';
  std::memset(eraseText + 1, ' ', size - 2);
  eraseText[size - 1] = '\r';
  eraseSize = static_cast<std::sig_atomic_t>(size);
}

std::string clockOf(double ms) {
  const double seconds = std::max(0.0, std::round(ms / 1000.0));
  return clockText({0, seconds < 1e18 ? static_cast<uint64_t>(seconds) : uint64_t{1} << 60});
}

}  // namespace

ProgressLine::ProgressLine(const RunPlan& plan, int32_t delay, double msPerCall)
    : terminal_(statusTerminal()), aroundConsole_(consoleIsTerminal()) {
  // The plan's time at the machine, spread over the iterations and the passes.
  const double callMs = std::max(msPerCall, 1e-6);
  iterationMs_ = 2 * callMs;
  passMs_ = 2 * callMs + 2.0 * std::max(delay, 0);
  totalMs_ = plan.iterations * iterationMs_ + static_cast<double>(plan.passes) * passMs_;
  start_ = lastCheck_ = lastDraw_ = Clock::now();
  if (!on()) {
    next_ = INT32_MAX;
    return;
  }
  static bool hooked = false;
  if (!hooked) process::onEndingSignal(eraseAtEndingSignal);
  hooked = true;
}

int32_t ProgressLine::check(int32_t i, uint64_t passesDone) {
  const Clock::time_point now = Clock::now();
  const std::chrono::duration<double, std::milli> sinceCheck = now - lastCheck_;
  if (sinceCheck.count() > 0) {
    const double perMs = (i - lastIteration_) / sinceCheck.count();
    next_ =
        std::clamp(static_cast<int32_t>(std::min(perMs * CHECK_EVERY_MS, 1e9)), 1, LONGEST_STRIDE);
  }
  lastCheck_ = now;
  lastIteration_ = i;
  drawIfDue(now, i, passesDone);
  next_ += i;
  return next_;
}

void ProgressLine::during(int32_t i, uint64_t passesDone) {
  drawIfDue(Clock::now(), i, passesDone);
}

int32_t ProgressLine::pulsesBetweenLooks(int32_t delay) {
  // Two waits of delay per pulse; the board calls only add to the time.
  return std::max(1, static_cast<int32_t>(DRAW_EVERY_MS / (2.0 * std::max(delay, 1))));
}

void ProgressLine::drawIfDue(Clock::time_point now, int32_t i, uint64_t passesDone) {
  const std::chrono::duration<double, std::milli> sinceDraw = now - lastDraw_;
  if (drawn_ && sinceDraw.count() < DRAW_EVERY_MS) return;
  const std::chrono::duration<double, std::milli> elapsed = now - start_;
  draw(i * iterationMs_ + static_cast<double>(passesDone) * passMs_, elapsed.count());
  lastDraw_ = now;
}

void ProgressLine::draw(double doneMs, double elapsedMs) {
  const double share = totalMs_ > 0 ? std::min(doneMs / totalMs_, 1.0) : 1.0;
  double leftMs = std::max(totalMs_ - doneMs, 0.0);
  if (elapsedMs >= TRUSTED_PACE_MS && doneMs > 0) leftMs *= elapsedMs / doneMs;
  const std::string text = clockOf(elapsedMs) + " gone, " + clockOf(leftMs) + " left";
  const int percent = static_cast<int>(share * 100.0);
  const int shown = std::snprintf(line_, sizeof line_, "\r%3d%% %s", percent, text.c_str());
  size_ = static_cast<std::size_t>(std::clamp(shown, 0, static_cast<int>(sizeof line_) - 1));
  show();
  drawn_ = true;
}

void ProgressLine::show() {
  if (size_ == 0) return;
  prepareErase(terminal_, size_ - 1);
  writeStatus(line_, size_);
  if (terminal_ == StatusTerminal::sequences) {
    // The rest of a longer earlier line cleared.
    writeStatus("\x1b[K", 3);
  } else {
    // Blanks cover the rest of an earlier line, never more than a few
    // characters longer; the line is drawn again over them.
    writeStatus("    \r", 5);
    writeStatus(line_, size_);
  }
}

void ProgressLine::beforeConsoleLine() {
  if (aroundConsole_) eraseNow();
}

void ProgressLine::afterConsoleLine(std::FILE* out) {
  if (!aroundConsole_ || !drawn_) return;
  std::fflush(out);
  show();
}

void ProgressLine::finish() {
  if (!on()) return;
  const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start_;
  draw(totalMs_, elapsed.count());
  eraseNow();
}

}  // namespace fractrace
