// Prompts, checks of the typed values, summary and confirmation.
#include "dialogue.h"

#include <cmath>
#include <optional>
#include <string>

#include "fields.h"
#include "refusal.h"
#include "stop_message.h"
#include "words.h"

namespace fractrace {
namespace {

constexpr const char* MISSING_AT_END = "missing at end of input";
constexpr const char* STANDARD_INPUT = "Standard input";

// Each prompt is shown before the program waits for its answer.
void prompt(std::FILE* out, const char* text) {
  std::fputs(text, out);
  std::fflush(out);
}

std::optional<int32_t> askInteger(std::FILE* in, std::FILE* out, const char* text,
                                  const char* field) {
  prompt(out, text);
  return readIntegerField({in, STANDARD_INPUT, MISSING_AT_END}, out, field);
}

std::optional<double> askReal(std::FILE* in, std::FILE* out, const char* text, const char* field) {
  prompt(out, text);
  const auto value = readRealField({in, STANDARD_INPUT, MISSING_AT_END}, out, field);
  if (value && !std::isfinite(*value)) {
    refuse(out, field, "not a finite number");
    return std::nullopt;
  }
  return value;
}

// Refuses c with "<reason> <bound> steps", the bound as the whole number it is.
void refuseBeyond(std::FILE* out, const char* reason, double bound) {
  char number[32];
  std::snprintf(number, sizeof number, "%.0f", bound);
  refuse(out, "c", (std::string(reason) + " " + number + " steps").c_str());
}

// The refusal below writes this bound as 1e300, which no printf format gives
// (%g writes 1e+300).
static_assert(MAX_REACH_MM == 1e300, "the refusal of a reach beyond MAX_REACH_MM names it");

// c is checked against the order's whole path, so that no move, target or
// position of the run can leave the doubles or the 32-bit step range.
bool runFitsOrRefuse(std::FILE* out, int32_t n, double c, const Calibration& calibration) {
  switch (runFits(n, c, calibration)) {
    case RunFit::fits: return true;
    case RunFit::moveTooLong:
      refuseBeyond(out, "too large for the calibration: one move would exceed", MAX_MOVE_STEPS);
      break;
    case RunFit::reachTooFarMm:
      refuse(out, "c", "too large for this order: the path would reach beyond 1e300 mm");
      break;
    case RunFit::reachTooFar:
      refuseBeyond(out, "too large for the calibration at this order: the path would reach beyond",
                   MAX_REACH_STEPS);
      break;
  }
  return false;
}

void printSummary(std::FILE* out, const PlotParameters& p, const Calibration& cal) {
  std::fprintf(out, "Dragon curve order:  %6ld\n", static_cast<long>(p.n));
  std::fprintf(out, "c:                    %9.3lf mm\n", p.c);
  std::fprintf(out, "Stepper motor delay: %6ld delay units\n\n", static_cast<long>(p.delay));
  std::fprintf(out, "stepsx mmx dirx:     %6ld %9.3lf %3ld\n", static_cast<long>(cal.x.steps),
               cal.x.mm, static_cast<long>(cal.x.dir));
  std::fprintf(out, "stepsy mmy diry:     %6ld %9.3lf %3ld\n", static_cast<long>(cal.y.steps),
               cal.y.mm, static_cast<long>(cal.y.dir));
}

}  // namespace

DialogueResult holdDialogue(std::FILE* in, std::FILE* out, const Calibration& calibration,
                            const BeforeConfirmation& beforeConfirmation) {
  DialogueResult result{Answer::refused, {}};
  PlotParameters& p = result.parameters;

  std::fputs("\nDragon Curve\n\n", out);
  const auto n = askInteger(in, out, "Input Dragon Curve order n (int 5): ", "n");
  if (!n) return result;
  p.n = *n;

  const auto c = askReal(in, out, "\nInput c (float 0.75 mm): ", "c");
  if (!c) return result;
  if (!runFitsOrRefuse(out, p.n, *c, calibration)) return result;
  p.c = *c;

  const auto delay = askInteger(in, out, "\nInput stepper motor delay (int 0 ms): ", "delay");
  if (!delay) return result;
  if (*delay < 0) {
    refuse(out, "delay", "below 0");
    return result;
  }
  p.delay = *delay;

  std::fputs("\n\n", out);
  printSummary(out, p, calibration);
  if (beforeConfirmation) {
    // What follows on another stream must come after the summary wherever both go.
    std::fflush(out);
    beforeConfirmation(p);
  }

  prompt(out, "\nStart milling or plotting (Y/n return)? ");
  // The answer's first character decides, and nothing after it is read, so a
  // word without end cannot hold the run back; no word at all is a no. A read
  // that fails before that character is said as such, and is no yes either.
  char first = '\0';
  const Word answer = readWord(in, {&first, 1});
  if (answer.end == WordEnd::readError) {
    refuseUnreadable(out, STANDARD_INPUT, answer.error);
    return result;
  }
  if (answer.end == WordEnd::endOfInput || first != 'Y') {
    process::sayTerminated(out);
    result.answer = Answer::declined;
    return result;
  }
  result.answer = Answer::accepted;
  return result;
}

}  // namespace fractrace
