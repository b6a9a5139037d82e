// plain_plotter: the plainest program that does fractrace's work, the yardstick
// of the speed-ratio benchmark. One file, scanf for the inputs, a simulated
// board of a few inline functions that keeps the figures of our board report,
// the same console text and the same report; no checks of the inputs.
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sched.h>

namespace {

// The simulated board: outputs, motors, counts, and the optional trace.
struct Board {
  uint32_t outputs = 0;  // bit n-1 holds output n
  // Counts open, set and clear calls only; waits are not board calls, so each step pulse adds two.
  uint64_t calls = 0;
  uint64_t pulses[2][2] = {};  // [axis][positive]
  uint64_t directionWrites[2] = {};
  // Position and extent are in steps and start at 0, so the extent always contains the origin.
  int64_t position[2] = {};
  int64_t minimum[2] = {};
  int64_t maximum[2] = {};
  // Sum of the positive waits, kept whether or not they are slept, so fast and slept runs report
  // the same total.
  uint64_t waitMs = 0;
  uint64_t segments = 0;
  int heading = -1;  // axis * 2 + positive of the last step
  bool fast = false;
  std::FILE* trace = nullptr;
  char* traceBuffer = nullptr;
  std::size_t traceUsed = 0;
};

Board board;

// One trace line takes at most 18 bytes (a 6-byte verb, a sign, 10 digits and a newline), well
// under the 32 that traceLine keeps free.
constexpr std::size_t kTraceBuffer = 1 << 20;

void flushTrace() {
  std::fwrite(board.traceBuffer, 1, board.traceUsed, board.trace);
  board.traceUsed = 0;
}

// Writes "verb value\n" into the buffer, flushing first when fewer than 32 bytes are left. The
// digits come out lowest first into digits[] and are copied back reversed, so -42 gives "-42\n".
void traceLine(const char* verb, std::size_t verbLength, int32_t value) {
  if (board.traceUsed + 32 > kTraceBuffer) flushTrace();
  char* out = board.traceBuffer + board.traceUsed;
  std::memcpy(out, verb, verbLength);
  out += verbLength;
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *out++ = '-';
    // Negating in unsigned arithmetic also covers INT32_MIN: 0u - 2147483648u is 2147483648.
    magnitude = 0u - magnitude;
  }
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) *out++ = digits[--count];
  *out++ = '\n';
  board.traceUsed = static_cast<std::size_t>(out - board.traceBuffer);
}

// heading is axis * 2 + positive; any change of it, including the first step after -1, starts a
// new straight segment.
inline void step(int axis, int positive) {
  const int heading = axis * 2 + positive;
  if (heading != board.heading) {
    ++board.segments;
    board.heading = heading;
  }
  ++board.pulses[axis][positive];
  if (positive) {
    if (++board.position[axis] > board.maximum[axis]) board.maximum[axis] = board.position[axis];
  } else {
    if (--board.position[axis] < board.minimum[axis]) board.minimum[axis] = board.position[axis];
  }
}

inline bool isOn(int32_t output) { return (board.outputs >> (output - 1)) & 1u; }

inline void openBoard(int32_t card) {
  if (board.trace) traceLine("open ", 5, card);
  ++board.calls;
}

// Only an off-to-on switch of output 1 or 4 is a step, and its direction is whatever output 2 or 5
// holds at that moment. Every set of 2 or 5 counts as a direction write, even when it was already
// on.
inline void setOutput(int32_t output) {
  if (board.trace) traceLine("set ", 4, output);
  ++board.calls;
  const bool wasOn = isOn(output);
  board.outputs |= 1u << (output - 1);
  if (output == 1 && !wasOn) step(0, isOn(2));
  if (output == 4 && !wasOn) step(1, isOn(5));
  if (output == 2) ++board.directionWrites[0];
  if (output == 5) ++board.directionWrites[1];
}

inline void clearOutput(int32_t output) {
  if (board.trace) traceLine("clear ", 6, output);
  ++board.calls;
  board.outputs &= ~(1u << (output - 1));
  if (output == 2) ++board.directionWrites[0];
  if (output == 5) ++board.directionWrites[1];
}

// The wait is counted before the fast check, so the total is the same in both modes; 1500 ms
// sleeps {1 s, 500000000 ns}.
inline void wait(int32_t ms) {
  if (board.trace) traceLine("wait ", 5, ms);
  if (ms > 0) board.waitMs += static_cast<uint64_t>(ms);
  if (board.fast) return;
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

void powerUp() {
  openBoard(0);
  for (int32_t output = 1; output <= 8; ++output) clearOutput(output);
  setOutput(3);
  setOutput(6);
}

void powerDown() {
  clearOutput(3);
  clearOutput(6);
  for (int32_t output = 1; output <= 8; ++output) clearOutput(output);
}

// Two board calls and two waits of ms, so a pulse with delay d adds 2d to the wait total.
inline void stepPulse(int32_t output, int32_t ms) {
  setOutput(output);
  wait(ms);
  clearOutput(output);
  wait(ms);
}

const char* jsonBool(bool on) { return on ? "true" : "false"; }

// If the file cannot be opened, no report is written and nothing is said. run_lines_on is true
// only when powerDown was never called.
void writeReport(const char* path) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return;
  std::fprintf(f, "{\n  \"board_calls\": %" PRIu64 ",\n", board.calls);
  std::fprintf(f,
               "  \"pulses\": {\"x_positive\": %" PRIu64 ", \"x_negative\": %" PRIu64
               ", \"y_positive\": %" PRIu64 ", \"y_negative\": %" PRIu64 "},\n",
               board.pulses[0][1], board.pulses[0][0], board.pulses[1][1], board.pulses[1][0]);
  std::fprintf(f, "  \"direction_writes\": {\"x\": %" PRIu64 ", \"y\": %" PRIu64 "},\n",
               board.directionWrites[0], board.directionWrites[1]);
  std::fprintf(f, "  \"position\": {\"x\": %" PRId64 ", \"y\": %" PRId64 "},\n", board.position[0],
               board.position[1]);
  std::fprintf(f,
               "  \"extent\": {\"x_min\": %" PRId64 ", \"x_max\": %" PRId64 ", \"y_min\": %" PRId64
               ", \"y_max\": %" PRId64 "},\n",
               board.minimum[0], board.maximum[0], board.minimum[1], board.maximum[1]);
  std::fprintf(f, "  \"wait_ms\": %" PRIu64 ",\n", board.waitMs);
  std::fprintf(f, "  \"run_lines_on\": {\"3\": %s, \"6\": %s},\n", jsonBool(isOn(3)),
               jsonBool(isOn(6)));
  std::fprintf(f, "  \"segments\": %" PRIu64 "\n}\n", board.segments);
  std::fclose(f);
}

// The buffered tail of the trace must be written before the file is closed.
void finishBoard() {
  if (board.trace) {
    flushTrace();
    std::fclose(board.trace);
    std::free(board.traceBuffer);
  }
  if (const char* path = std::getenv("BOARD_REPORT")) writeReport(path);
}

void startBoard() {
  const char* fast = std::getenv("BOARD_FAST");
  // Any non-empty value other than the exact text "0" turns fast waits on.
  board.fast = fast != nullptr && std::strcmp(fast, "0") != 0 && *fast != '\0';
  const char* tracePath = std::getenv("BOARD_TRACE");
  if (tracePath != nullptr && *tracePath != '\0') {
    board.trace = std::fopen(tracePath, "wb");
    // If the buffer cannot be had, tracing is turned off altogether, so traceLine never writes
    // through a null buffer.
    if (board.trace) board.traceBuffer = static_cast<char*>(std::malloc(kTraceBuffer));
    if (board.traceBuffer == nullptr && board.trace) {
      std::fclose(board.trace);
      board.trace = nullptr;
    }
  }
}

// The segment stepper: steps per mm, origin and bookkept position in steps.
struct Stepper {
  // kx, ky are steps per mm; x0, y0 the origin and xs, ys the bookkept position, all in steps;
  // dirx, diry tell which sign of move sets the direction output.
  double kx, ky, x0, y0, xs, ys;
  int32_t dirx, diry, delay;
};

// Moves from the bookkept position to (X, Y) mm along the unit vector, one accumulator per axis.
// Both direction outputs are written on every call, even for a zero move, which counts as
// positive.
void moveTo(Stepper& s, double X, double Y) {
  const double dy = s.ky * Y + s.y0 - s.ys;
  const double dx = s.kx * X + s.x0 - s.xs;
  const double L = std::sqrt(dx * dx + dy * dy);
  double ux = 0.0;
  double uy = 0.0;
  if (L > 0) {
    ux = dx / L;
    uy = dy / L;
  }
  if ((dx >= 0 && s.dirx == 1) || (dx < 0 && s.dirx == 0)) {
    setOutput(2);
  } else {
    clearOutput(2);
  }
  if ((dy >= 0 && s.diry == 1) || (dy < 0 && s.diry == 0)) {
    setOutput(5);
  } else {
    clearOutput(5);
  }
  // The length is truncated: with L = 2.5 steps, N = 2, and xs, ys advance by 2 * u, so the
  // remaining half step is carried into the next move's delta.
  const int32_t N = static_cast<int32_t>(L);
  if (N >= 2) {
    double aX = 0;
    double aY = 0;
    // N - 1 passes; an axis pulses only when its running sum of |u| goes past 1.
    for (int32_t pass = 1; pass < N; ++pass) {
      aY += std::fabs(uy);
      aX += std::fabs(ux);
      if (aX > 1) {
        stepPulse(1, s.delay);
        aX -= 1;
      }
      if (aY > 1) {
        stepPulse(4, s.delay);
        aY -= 1;
      }
    }
  }
  s.ys += N * uy;
  s.xs += N * ux;
}

// Drops the trailing zero bits of i (i >= 1) and tests the two low bits of what is left: 6 = 110
// gives 11, so 1; 5 = 101 gives 01, so 0.
int turnBit(int32_t i) {
  const uint32_t odd = static_cast<uint32_t>(i) >> std::countr_zero(static_cast<uint32_t>(i));
  return (odd & 3u) == 3u ? 1 : 0;
}

void runPlot(Stepper& s, int32_t n, double c) {
  const double d = c + c;
  // The addition wraps in unsigned, so n = -5 gives 0 doublings and prints 1.
  const int32_t doublings = static_cast<int32_t>(static_cast<uint32_t>(n) + 5u);
  std::printf("\n\n");
  if (doublings <= 0) {
    std::printf("%8ld\n", 1L);
    return;
  }
  // M = 2^(n+5): n = 5 gives 1024, iterations 1..1023. n = 26 casts 2^31 to a negative value and n
  // >= 27 gives 0, so both print 1 like n <= -5.
  const int32_t M = doublings >= 32 ? 0 : static_cast<int32_t>(uint32_t{1} << doublings);
  if (M < 2) {
    std::printf("%8ld\n", 1L);
    return;
  }
  // The path starts with heading 1 and memory 0; each move is d = 2c long.
  int h = 1;
  int m = 0;
  double X = 0;
  double Y = 0;
  for (int32_t i = 1; i < M; ++i) {
    // A progress line every 128 iterations, then M at the end.
    if ((i & 127) == 0) std::printf("%8ld\n", static_cast<long>(i));
    const int t = turnBit(i);
    // The table of moves: headings 0 and 2 test m = 1, headings 1 and 3 test m = 0.
    int newH = 0;
    switch (h) {
      case 0:
        if (m == 1 && t == 0) X += d;
        if (m != 1 && t == 1) X -= d;
        newH = t == 0 ? 3 : 1;
        break;
      case 1:
        if (m == 0 && t == 1) Y -= d;
        if (m != 0 && t == 0) Y += d;
        newH = t == 0 ? 0 : 2;
        break;
      case 2:
        if (m == 1 && t == 1) X += d;
        if (m != 1 && t == 0) X -= d;
        newH = t == 0 ? 1 : 3;
        break;
      default:
        if (m == 0 && t == 0) Y -= d;
        if (m != 0 && t == 1) Y += d;
        newH = t == 0 ? 2 : 0;
        break;
    }
    static const int kNewMemory[4] = {2, 3, 0, 1};
    // The new memory is the old heading plus 2, modulo 4.
    m = kNewMemory[h];
    h = newH;
    // Called every iteration, even when X and Y did not change, so each iteration makes two
    // direction writes.
    moveTo(s, X, Y);
  }
  std::printf("%8ld\n", static_cast<long>(M));
}

}  // namespace

int main() {
  // The board is started before powerUp so the trace and counts include the open.
  startBoard();
  powerUp();
  std::FILE* file = std::fopen("stepcfg2.txt", "r");
  if (file == nullptr) {
    std::printf("File %s not found.\n", "stepcfg2.txt");
    // The file-missing path finishes the board without powerDown, so the run lines stay on in the
    // report.
    finishBoard();
    return 0;
  }
  long stepsx = 0, dirxRead = 0, stepsy = 0, diryRead = 0;
  double mmx = 0, mmy = 0;
  if (std::fscanf(file, "%ld %lf %ld", &stepsx, &mmx, &dirxRead) != 3 ||
      std::fscanf(file, "%ld %lf %ld", &stepsy, &mmy, &diryRead) != 3) {
    return 1;
  }
  long n = 0, delayRead = 0;
  double c = 0;
  std::printf("\nDragon Curve\n\n");
  std::printf("Input Dragon Curve order n (int 5): ");
  std::fflush(stdout);
  if (std::scanf("%ld", &n) != 1) return 1;
  std::printf("\nInput c (float 0.75 mm): ");
  std::fflush(stdout);
  if (std::scanf("%lf", &c) != 1) return 1;
  std::printf("\nInput stepper motor delay (int 0 ms): ");
  std::fflush(stdout);
  if (std::scanf("%ld", &delayRead) != 1) return 1;
  std::printf("\n\n");
  std::printf("Dragon curve order:  %6ld\n", n);
  std::printf("c:                    %9.3lf mm\n", c);
  std::printf("Stepper motor delay: %6ld delay units\n\n", delayRead);
  std::printf("stepsx mmx dirx:     %6ld %9.3lf %3ld\n", stepsx, mmx, dirxRead);
  std::printf("stepsy mmy diry:     %6ld %9.3lf %3ld\n", stepsy, mmy, diryRead);
  std::printf("\nStart milling or plotting (Y/n return)? ");
  std::fflush(stdout);
  char answer = 'n';
  // Reads the first non-blank character and discards the rest of that word: only an uppercase Y
  // starts a run, so "Yes" runs and "y" does not.
  if (std::scanf(" %c", &answer) == 1) {
    for (int ch = std::getchar(); ch != EOF && ch != ' ' && ch != '\n' && ch != '\t' && ch != '\r';
         ch = std::getchar()) {
    }
  }
  if (answer != 'Y') {
    std::printf("\n\nProgram terminated.\n\n");
    finishBoard();
    return 0;
  }
  Stepper s{};
  // Steps per mm, e.g. 200 steps over 1.0 mm gives 200.
  s.kx = static_cast<double>(stepsx) / mmx;
  s.ky = static_cast<double>(stepsy) / mmy;
  s.x0 = s.kx * 0.0;
  s.y0 = s.ky * 0.0;
  s.xs = s.x0;
  s.ys = s.y0;
  s.dirx = static_cast<int32_t>(dirxRead);
  s.diry = static_cast<int32_t>(diryRead);
  s.delay = static_cast<int32_t>(delayRead);
  runPlot(s, static_cast<int32_t>(n), c);
  powerDown();
  std::printf("\n%12.5lf\n", 0.0);
  finishBoard();
  std::fclose(file);
  return 0;
}
