// The plan's two lines.
#include "plan_text.h"

#include <cmath>
#include <cstdio>

namespace fractrace {
namespace {

// Counted once per run by runBoardCalls, as the power-down's board calls.
constexpr uint64_t POWER_DOWN_CALLS = 10;

// Millimetres with one decimal and their sign; 0.0 (also a rounded -0.04) without one.
std::string signedMm(double mm) {
  char text[64];
  std::snprintf(text, sizeof text, "%+.1f", mm);
  const std::string shown = text;
  // "%+.1f" prints a small negative such as -0.04 as "-0.0", so both signed zeros are shown
  // unsigned.
  return shown == "+0.0" || shown == "-0.0" ? "0.0" : shown;
}

std::string plainMm(double mm) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", mm);
  return text;
}

// An axis's extent in millimetres of the path: a negative scale turns the
// least step position into the largest millimetre.
struct Span {
  double from, to;
};

Span spanMm(const AxisPlan& axis, const AxisCalibration& calibration) {
  const double k = stepsPerMm(calibration);
  // With no steps per mm no step position converts, so the span is collapsed to 0.0.
  if (k == 0.0) return {0.0, 0.0};
  const double a = static_cast<double>(axis.min) / k;
  const double b = static_cast<double>(axis.max) / k;
  // For example, min -200 and max 100 at k = -10 give a = 20 and b = -10, returned as {-10, 20}.
  return a <= b ? Span{a, b} : Span{b, a};
}

std::string counted(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A non-negative double as a wide whole number, rounded down.
WideCount wideOf(double value) {
  // The negated test also sends a NaN to zero, not only negatives and zero.
  if (!(value > 0.0)) return {};
  // high is the count of whole 2^64 units and low the remainder below 2^64: 3·2^64 + 5 gives {3,
  // 5}, to the precision of the double.
  const double high = std::floor(std::ldexp(value, -64));
  const double low = value - std::ldexp(high, 64);
  return {static_cast<uint64_t>(high), static_cast<uint64_t>(low)};
}

std::string decimalText(WideCount count) {
  char digits[board::WIDE_DECIMAL_MAX];
  char* const end = digits + board::WIDE_DECIMAL_MAX;
  return std::string(board::wideDecimalDigits(end, count), end);
}

}  // namespace

std::string drawingLine(const RunPlan& plan, const Calibration& calibration) {
  // No step position ever changes on either axis, so no span or size is given.
  if (plan.x.min == plan.x.max && plan.y.min == plan.y.max) {
    return "Drawing: none; the pen stays where it starts.\n";
  }
  const Span x = spanMm(plan.x, calibration.x);
  const Span y = spanMm(plan.y, calibration.y);
  return "Drawing: " + plainMm(x.to - x.from) + " x " + plainMm(y.to - y.from) + " mm, X from " +
         signedMm(x.from) + " to " + signedMm(x.to) + " mm and Y from " + signedMm(y.from) +
         " to " + signedMm(y.to) + " mm of the pen's start.\n";
}

WideCount waitMilliseconds(const RunPlan& plan, int32_t delay) {
  const uint64_t pulses = plan.x.pulses + plan.y.pulses;
  // Negative delays count as 0; 1000 pulses at delay 3 give 1000 · 6 = 6000 ms.
  return WideCount::product(pulses, 2 * static_cast<uint32_t>(delay < 0 ? 0 : delay));
}

uint64_t runBoardCalls(const RunPlan& plan) {
  return 2 * uint64_t{plan.iterations} + 2 * (plan.x.pulses + plan.y.pulses) + POWER_DOWN_CALLS;
}

std::string clockText(WideCount seconds) {
  // divide leaves the quotient and returns the remainder: 3725 s gives s = 5, then 62 gives m = 2,
  // leaving 1, so "1:02:05".
  const uint32_t s = seconds.divide(60);
  const uint32_t m = seconds.divide(60);
  char rest[16];
  std::snprintf(rest, sizeof rest, ":%02u:%02u", static_cast<unsigned>(m),
                static_cast<unsigned>(s));
  return decimalText(seconds) + rest;
}

std::string runLine(const RunPlan& plan, int32_t delay, double msPerCall) {
  const WideCount waits = waitMilliseconds(plan, delay);
  WideCount wholeSeconds = waits;
  // The waits are rounded to tenths of a second and then split: 6049 ms gives 60 tenths ("6.0"),
  // 6050 gives 61 ("6.1").
  wholeSeconds.add(50);
  wholeSeconds.divide(100);
  const uint32_t tenth = wholeSeconds.divide(10);
  const double callMs = static_cast<double>(runBoardCalls(plan)) * msPerCall;
  WideCount seconds = waits;
  // The board calls' rounded milliseconds are added before the total is rounded to the nearest
  // second.
  seconds.add(wideOf(std::round(callMs)));
  seconds.add(500);
  seconds.divide(1000);
  return "Run: " + counted(plan.moves, "move", "moves") + ", " +
         counted(plan.x.pulses + plan.y.pulses, "pulse", "pulses") + ", " +
         decimalText(wholeSeconds) + "." + std::to_string(tenth) + " s of waits, about " +
         clockText(seconds) + " at the machine.\n";
}

}  // namespace fractrace
