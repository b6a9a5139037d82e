// least_plotter: the least program that does fractrace's work, the yardstick of
// the speed-ratio benchmark. It stands alone on purpose, one file sharing no
// code with the project: a yardstick must not share the code it measures, or a
// change there would move both ends of the ratio. So it measures what the work
// costs and not what our layering costs, and where its lines repeat the
// project's (the stepper's passes, the records' number text, slept pulses),
// they do so deliberately. The same console text, the same trace, report and
// plot bytes for valid inputs, with none of the checks, file safety or signal
// handling of the real programs. Hand-tuned: a run of passes is decided with no
// board call, a run of pulses on one output is booked at once and its trace
// text appended as a block, and a move along one axis skips the square root and
// the divisions, which change no bit there.
#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <fcntl.h>
#include <sched.h>
#include <strings.h>
#include <unistd.h>

namespace {

// ---- The records' text ----------------------------------------------------------

// A growing text in a fixed buffer, written to fd whenever it fills.
struct Out {
  int fd = -1;
  std::size_t used = 0;
  std::size_t size = 0;
  char* data = nullptr;

  void open(int file, std::size_t bytes) {
    fd = file;
    size = bytes;
    data = static_cast<char*>(std::malloc(bytes));
  }
  void flush() {
    for (std::size_t at = 0; at < used;) {
      const ssize_t wrote = ::write(fd, data + at, used - at);
      if (wrote <= 0) std::exit(3);
      at += static_cast<std::size_t>(wrote);
    }
    used = 0;
  }
  void room(std::size_t bytes) {
    if (size - used < bytes) flush();
  }
  void put(const char* s, std::size_t n) {
    room(n);
    std::memcpy(data + used, s, n);
    used += n;
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  void number(uint64_t v) {
    char digits[20];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    room(20);
    while (count > 0) data[used++] = digits[--count];
  }
  void signedNumber(int64_t v) {
    uint64_t magnitude = static_cast<uint64_t>(v);
    if (v < 0) {
      put("-", 1);
      magnitude = 0u - magnitude;
    }
    number(magnitude);
  }
  // Rounded half up to `decimals` places, "-" only when a unit is left. As the
  // simulated board's RecordText::fixed, deliberately apart (see the top).
  void fixed(double value, int decimals) {
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const bool negative = value < 0.0;
    double scaled = (negative ? -value : value) * static_cast<double>(scale) + 0.5;
    if (!(scaled < 9.0e18)) scaled = scaled > 0.0 ? 9.0e18 : 0.0;
    const uint64_t units = static_cast<uint64_t>(scaled);
    if (negative && units != 0) put("-", 1);
    number(units / scale);
    if (decimals > 0) {
      char fraction[8] = {'.'};
      uint64_t rest = units % scale;
      for (int i = decimals; i >= 1; --i) {
        fraction[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
      }
      put(fraction, static_cast<std::size_t>(decimals) + 1);
    }
  }
};

// ---- The simulated board -------------------------------------------------------

struct Axis {
  uint64_t positive = 0, negative = 0, directionWrites = 0;
  int64_t position = 0, min = 0, max = 0;
};

// Small enough to stay in the cache between writes: 1 MiB was slower on
// workload (c) of speed_ratio.py.
constexpr std::size_t TRACE_BUFFER = std::size_t{1} << 16;
constexpr std::size_t PLOT_BUFFER = std::size_t{1} << 16;
constexpr std::size_t FRAME_AT = 39;  // after the XML declaration
constexpr std::size_t FRAME_ROOM = 640;

struct Board {
  uint32_t outputs = 0;  // bit n-1 holds output n
  uint64_t calls = 0;
  uint64_t waitMs = 0;
  uint64_t segments = 0;
  int heading = -1;  // axis * 2 + positive of the last step
  Axis axis[2];
  bool fast = false;
  bool tracing = false;
  Out trace;
  // The plot: its corners as the pen reaches them.
  bool plotting = false;
  Out plot;
  uint64_t points = 0;
  int64_t first[2] = {};
  int64_t last[2] = {};
};

Board board;

// What fractrace tells its preview once the dialogue has accepted the run: the
// steps per millimetre of each axis and two lines on the run's inputs.
struct Notes {
  bool known = false;
  double stepsPerMm[2] = {};
  std::string lines[2];
} notes;

bool isOn(int32_t output) { return (board.outputs >> (output - 1)) & 1u; }

// Writes "<verb> <value>\n" at out and returns its end.
char* formatLine(char* out, const char* verb, int32_t value) {
  while (*verb != '\0') *out++ = *verb++;
  *out++ = ' ';
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *out++ = '-';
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
  return out;
}

void traceLine(const char* verb, int32_t value) {
  char line[32];
  board.trace.put(line, static_cast<std::size_t>(formatLine(line, verb, value) - line));
}

void plotPoint(int64_t x, int64_t y) {
  Out& p = board.plot;
  p.room(48);
  if (board.points > 0) p.data[p.used++] = board.points % 8 == 0 ? '\n' : ' ';
  p.signedNumber(x);
  p.data[p.used++] = ',';
  p.signedNumber(y);
  if (board.points == 0) {
    board.first[0] = x;
    board.first[1] = y;
  }
  board.last[0] = x;
  board.last[1] = y;
  ++board.points;
}

// count steps on one axis in one direction.
void steps(int which, bool positive, uint64_t count) {
  if (count == 0) return;
  const int heading = which * 2 + (positive ? 1 : 0);
  if (heading != board.heading) {
    ++board.segments;
    board.heading = heading;
    if (board.plotting) plotPoint(board.axis[0].position, board.axis[1].position);
  }
  Axis& a = board.axis[which];
  const int64_t n = static_cast<int64_t>(count);
  if (positive) {
    a.positive += count;
    a.position += n;
    if (a.position > a.max) a.max = a.position;
  } else {
    a.negative += count;
    a.position -= n;
    if (a.position < a.min) a.min = a.position;
  }
}

void openBoard(int32_t card) {
  if (board.tracing) traceLine("open", card);
  ++board.calls;
}

void setOutput(int32_t output) {
  if (board.tracing) traceLine("set", output);
  ++board.calls;
  const bool wasOn = isOn(output);
  board.outputs |= 1u << (output - 1);
  if (output == 1 && !wasOn) steps(0, isOn(2), 1);
  if (output == 4 && !wasOn) steps(1, isOn(5), 1);
  if (output == 2) ++board.axis[0].directionWrites;
  if (output == 5) ++board.axis[1].directionWrites;
}

void clearOutput(int32_t output) {
  if (board.tracing) traceLine("clear", output);
  ++board.calls;
  board.outputs &= ~(1u << (output - 1));
  if (output == 2) ++board.axis[0].directionWrites;
  if (output == 5) ++board.axis[1].directionWrites;
}

void sleepFor(int32_t ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0) {
  }
}

void wait(int32_t ms) {
  if (board.tracing) traceLine("wait", ms);
  if (ms > 0) board.waitMs += static_cast<uint64_t>(ms);
  if (!board.fast) sleepFor(ms);
}

// The set or clear of an axis's direction output (2 or 5).
inline void direction(int which, bool on) {
  const int32_t output = which == 0 ? 2 : 5;
  if (board.tracing) traceLine(on ? "set" : "clear", output);
  ++board.calls;
  ++board.axis[which].directionWrites;
  const uint32_t bit = 1u << (output - 1);
  board.outputs = on ? board.outputs | bit : board.outputs & ~bit;
}

// count pulses on a step output (1 or 4), each set, wait, clear, wait.
void stepPulses(int32_t output, int32_t ms, uint32_t count) {
  // Slept pulses one by one, as the simulated board has them, deliberately apart.
  if (!board.fast) {
    for (uint32_t i = 0; i < count; ++i) {
      setOutput(output);
      wait(ms);
      clearOutput(output);
      wait(ms);
    }
    return;
  }
  if (board.tracing) {
    // One pulse's four lines, then copied doubling up to the run, a buffer at a time.
    char pulse[96];
    char* end = formatLine(pulse, "set", output);
    end = formatLine(end, "wait", ms);
    end = formatLine(end, "clear", output);
    end = formatLine(end, "wait", ms);
    const std::size_t unit = static_cast<std::size_t>(end - pulse);
    Out& t = board.trace;
    for (uint32_t left = count; left > 0;) {
      const std::size_t fit = (t.size - t.used) / unit;
      if (fit == 0) {
        t.flush();
        continue;
      }
      const std::size_t want = std::min<std::size_t>(left, fit) * unit;
      char* at = t.data + t.used;
      std::memcpy(at, pulse, unit);
      for (std::size_t have = unit; have < want;) {
        const std::size_t part = std::min(have, want - have);
        std::memcpy(at + have, at, part);
        have += part;
      }
      t.used += want;
      left -= static_cast<uint32_t>(want / unit);
    }
  }
  board.calls += 2 * static_cast<uint64_t>(count);
  if (ms > 0) board.waitMs += 2 * static_cast<uint64_t>(count) * static_cast<uint64_t>(ms);
  const int which = output == 1 ? 0 : 1;
  const bool wasOn = isOn(output);
  board.outputs &= ~(1u << (output - 1));
  steps(which, isOn(output + 1), count - (wasOn ? 1 : 0));
}

// Power-up, returning the median time of its ten output calls in milliseconds,
// which fractrace's plan takes as the time of one board call.
double powerUp() {
  openBoard(0);
  double took[10];
  for (int32_t call = 0; call < 10; ++call) {
    const auto start = std::chrono::steady_clock::now();
    if (call < 8) {
      clearOutput(call + 1);
    } else {
      setOutput(call == 8 ? 3 : 6);
    }
    took[call] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  std::sort(took, took + 10);
  return (took[5] + took[6]) / 2;
}

void powerDown() {
  clearOutput(3);
  clearOutput(6);
  for (int32_t output = 1; output <= 8; ++output) clearOutput(output);
}

// ---- The records at the end ----------------------------------------------------

const char* jsonBool(bool on) { return on ? "true" : "false"; }

void report(Out& o) {
  const Axis& x = board.axis[0];
  const Axis& y = board.axis[1];
  o.put("{\n  \"board_calls\": ");
  o.number(board.calls);
  o.put(",\n  \"pulses\": {\"x_positive\": ");
  o.number(x.positive);
  o.put(", \"x_negative\": ");
  o.number(x.negative);
  o.put(", \"y_positive\": ");
  o.number(y.positive);
  o.put(", \"y_negative\": ");
  o.number(y.negative);
  o.put("},\n  \"direction_writes\": {\"x\": ");
  o.number(x.directionWrites);
  o.put(", \"y\": ");
  o.number(y.directionWrites);
  o.put("},\n  \"position\": {\"x\": ");
  o.signedNumber(x.position);
  o.put(", \"y\": ");
  o.signedNumber(y.position);
  o.put("},\n  \"extent\": {\"x_min\": ");
  o.signedNumber(x.min);
  o.put(", \"x_max\": ");
  o.signedNumber(x.max);
  o.put(", \"y_min\": ");
  o.signedNumber(y.min);
  o.put(", \"y_max\": ");
  o.signedNumber(y.max);
  o.put("},\n  \"wait_ms\": ");
  o.number(board.waitMs);
  o.put(",\n  \"run_lines_on\": {\"3\": ");
  o.put(jsonBool(isOn(3)));
  o.put(", \"6\": ");
  o.put(jsonBool(isOn(6)));
  o.put("},\n  \"segments\": ");
  o.number(board.segments);
  o.put(",\n  \"interrupted\": false\n}\n");
}

struct Frame {
  double pad, boxW, boxH, scale, drawW, drawH, width, height, captionTop;
};

Frame frame() {
  const Axis& x = board.axis[0];
  const Axis& y = board.axis[1];
  Frame f{};
  const double spanX = static_cast<double>(x.max) - static_cast<double>(x.min);
  const double spanY = static_cast<double>(y.max) - static_cast<double>(y.min);
  f.pad = std::fmax(std::fmax(spanX, spanY), 1.0) / 25.0;
  f.boxW = spanX + 2 * f.pad;
  f.boxH = spanY + 2 * f.pad;
  f.scale = 760.0 / std::fmax(f.boxW, f.boxH);
  f.drawW = f.boxW * f.scale;
  f.drawH = f.boxH * f.scale;
  f.width = std::fmax(f.drawW, 680.0) + 40.0;
  f.captionTop = 20.0 + f.drawH + 30.0 + 24.0;
  f.height = f.captionTop + 18.0 * ((notes.known ? 2 : 0) + 5) + 10.0;
  return f;
}

void captionLine(Out& o, const Frame& f, int line) {
  o.put("<text x=\"20\" y=\"");
  o.fixed(f.captionTop + 18.0 * line, 0);
  o.put("\">");
}

bool inMillimetres() { return notes.known && notes.stepsPerMm[0] > 0 && notes.stepsPerMm[1] > 0; }

double barMillimetres(double pxPerMm) {
  constexpr double FACTORS[] = {1.0, 2.0, 5.0};
  double best = 0.001;
  for (double power = 0.001; power <= 1e12; power *= 10) {
    for (const double factor : FACTORS) {
      if (power * factor * pxPerMm <= 120.0) best = power * factor;
    }
  }
  return best;
}

double scaleBar(Out& o, const Frame& f, int axis, double x, double row, bool named) {
  const double mm = barMillimetres(notes.stepsPerMm[axis] * f.scale);
  const double length = mm * notes.stepsPerMm[axis] * f.scale;
  const int decimals = mm >= 1 ? 0 : mm >= 0.1 ? 1 : mm >= 0.01 ? 2 : 3;
  o.put(axis == 0 ? "<line id=\"scale-x\" x1=\"" : "<line id=\"scale-y\" x1=\"");
  o.fixed(x, 3);
  o.put("\" y1=\"");
  o.fixed(row, 0);
  o.put("\" x2=\"");
  o.fixed(x + length, 3);
  o.put("\" y2=\"");
  o.fixed(row, 0);
  o.put("\" stroke=\"#222\" stroke-width=\"2\"/>\n<text x=\"");
  o.fixed(x + length + 8, 0);
  o.put("\" y=\"");
  o.fixed(row + 4, 0);
  o.put("\" data-mm=\"");
  o.fixed(mm, decimals);
  o.put("\">");
  o.fixed(mm, decimals);
  o.put(" mm");
  if (named) o.put(axis == 0 ? " along X" : " along Y");
  o.put("</text>\n");
  return x + length + 120;
}

void legend(Out& o, const Frame& f) {
  const double row = 20.0 + f.drawH + 15.0 + 6;
  o.put("<g id=\"legend\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#222\">\n");
  o.put("<circle cx=\"25\" cy=\"");
  o.fixed(row, 0);
  o.put("\" r=\"5\" fill=\"#2ca02c\" fill-opacity=\"0.8\"/>\n<text x=\"36\" y=\"");
  o.fixed(row + 4, 0);
  o.put("\">Start: where the pen stood at power-up</text>\n");
  if (!inMillimetres()) {
    o.put("<text x=\"320\" y=\"");
    o.fixed(row + 4, 0);
    o.put("\">No calibration known: the picture is in motor steps</text>\n");
  } else if (notes.stepsPerMm[0] == notes.stepsPerMm[1]) {
    scaleBar(o, f, 0, 320.0, row, false);
  } else {
    scaleBar(o, f, 1, scaleBar(o, f, 0, 320.0, row, true), row, true);
  }
  o.put("</g>\n");
}

void clockTime(Out& o, uint64_t seconds) {
  o.number(seconds / 3600);
  o.put(seconds / 60 % 60 < 10 ? ":0" : ":");
  o.number(seconds / 60 % 60);
  o.put(seconds % 60 < 10 ? ":0" : ":");
  o.number(seconds % 60);
}

void finishPlot() {
  Out& o = board.plot;
  if (board.points == 0 || board.last[0] != board.axis[0].position ||
      board.last[1] != board.axis[1].position) {
    plotPoint(board.axis[0].position, board.axis[1].position);
  }
  const Frame f = frame();
  const Axis& x = board.axis[0];
  const Axis& y = board.axis[1];
  o.put("\"/>\n<circle id=\"start\" cx=\"");
  o.signedNumber(board.first[0]);
  o.put("\" cy=\"");
  o.signedNumber(board.first[1]);
  o.put("\" r=\"");
  o.fixed(5.0 / f.scale, 5);
  o.put("\" fill=\"#2ca02c\" fill-opacity=\"0.8\"/>\n</g>\n</svg>\n");
  legend(o, f);
  o.put("<g id=\"caption\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#222\">\n");
  const int told = notes.known ? 2 : 0;
  for (int line = 0; line < told; ++line) {
    captionLine(o, f, line);
    o.put(notes.lines[line].c_str());
    o.put("</text>\n");
  }
  captionLine(o, f, told);
  const double spanX = static_cast<double>(x.max) - static_cast<double>(x.min);
  const double spanY = static_cast<double>(y.max) - static_cast<double>(y.min);
  o.put("Drawing: ");
  if (inMillimetres()) {
    o.fixed(spanX / notes.stepsPerMm[0], 1);
    o.put(" x ");
    o.fixed(spanY / notes.stepsPerMm[1], 1);
    o.put(" mm");
  } else {
    o.fixed(spanX, 0);
    o.put(" x ");
    o.fixed(spanY, 0);
    o.put(" motor steps");
  }
  o.put("; waits ");
  clockTime(o, (board.waitMs + 500) / 1000);
  o.put(", ");
  o.number(board.waitMs);
  o.put(" ms; ");
  o.number(board.calls);
  o.put(" board calls</text>\n");
  const char* names[2] = {"X", "Y"};
  for (int a = 0; a < 2; ++a) {
    captionLine(o, f, told + 1 + a);
    o.put(names[a]);
    o.put(" pulses ");
    o.number(board.axis[a].positive);
    o.put(" positive, ");
    o.number(board.axis[a].negative);
    o.put(" negative; direction writes ");
    o.number(board.axis[a].directionWrites);
    o.put("</text>\n");
  }
  captionLine(o, f, told + 3);
  o.put("End at (");
  o.signedNumber(x.position);
  o.put(", ");
  o.signedNumber(y.position);
  o.put(") steps; extent X ");
  o.signedNumber(x.min);
  o.put(" to ");
  o.signedNumber(x.max);
  o.put(", Y ");
  o.signedNumber(y.min);
  o.put(" to ");
  o.signedNumber(y.max);
  o.put("</text>\n");
  captionLine(o, f, told + 4);
  o.put("Run lines at the end: 3 ");
  o.put(isOn(3) ? "on" : "off");
  o.put(", 6 ");
  o.put(isOn(6) ? "on" : "off");
  o.put("; ");
  o.number(board.segments);
  o.put(" straight segments</text>\n</g>\n</svg>\n");
  o.flush();

  // The frame, now that the extent is known, into the room kept for it.
  Out head;
  char text[FRAME_ROOM + 64];
  head.data = text;
  head.size = sizeof text;
  head.put("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"");
  head.fixed(f.width, 0);
  head.put("\" height=\"");
  head.fixed(f.height, 0);
  head.put("\" viewBox=\"0 0 ");
  head.fixed(f.width, 0);
  head.put(" ");
  head.fixed(f.height, 0);
  head.put("\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n<svg x=\"");
  head.fixed((f.width - f.drawW) / 2, 2);
  head.put("\" y=\"20.00\" width=\"");
  head.fixed(f.drawW, 2);
  head.put("\" height=\"");
  head.fixed(f.drawH, 2);
  head.put("\" viewBox=\"");
  head.fixed(static_cast<double>(x.min) - f.pad, 3);
  head.put(" ");
  head.fixed(-static_cast<double>(y.max) - f.pad, 3);
  head.put(" ");
  head.fixed(f.boxW, 3);
  head.put(" ");
  head.fixed(f.boxH, 3);
  head.put("\">\n<g transform=\"scale(1,-1)\" stroke-width=\"");
  head.fixed(1.5 / f.scale, 5);
  head.put("\">\n");
  // Blank lines of 63 spaces fill the rest, up to the room's own line end.
  while (head.used < FRAME_ROOM - 1) {
    const std::size_t part = std::min<std::size_t>(FRAME_ROOM - 1 - head.used, 64);
    std::memset(text + head.used, ' ', part);
    if (part == 64) text[head.used + 63] = '\n';
    head.used += part;
  }
  if (::pwrite(o.fd, text, head.used, FRAME_AT) != static_cast<ssize_t>(head.used)) std::exit(3);
}

int openRecord(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::exit(3);
  return fd;
}

void startBoard() {
  if (const char* fast = std::getenv("BOARD_FAST")) {
    for (const char* yes : {"1", "yes", "true", "on"}) board.fast |= strcasecmp(fast, yes) == 0;
  }
  const char* trace = std::getenv("BOARD_TRACE");
  if (trace != nullptr && *trace != '\0') {
    board.trace.open(openRecord(trace), TRACE_BUFFER);
    board.tracing = true;
  }
  const char* plot = std::getenv("BOARD_PLOT");
  if (plot != nullptr && *plot != '\0') {
    board.plot.open(openRecord(plot), PLOT_BUFFER);
    board.plotting = true;
    board.plot.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    board.plot.room(FRAME_ROOM);
    std::memset(board.plot.data + board.plot.used, ' ', FRAME_ROOM - 1);
    board.plot.data[board.plot.used + FRAME_ROOM - 1] = '\n';
    board.plot.used += FRAME_ROOM;
    board.plot.put(
        "<polyline id=\"path\" fill=\"none\" stroke=\"#1f4e9c\" stroke-linejoin=\"round\" "
        "stroke-linecap=\"round\" points=\"");
  }
}

// A record's data and its name reach the disk, as fractrace's do before it
// ends: a yardstick that left them in the page cache would not be a fair one.
void syncRecord(int fd, const char* path) {
  if (::fsync(fd) != 0) std::exit(3);
  const char* slash = std::strrchr(path, '/');
  const std::string folder =
      slash == nullptr ? "." : std::string(path, slash == path ? 1 : slash - path);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) std::exit(3);
  ::close(dir);
  ::close(fd);
}

void finishBoard() {
  if (board.tracing) {
    board.trace.flush();
    syncRecord(board.trace.fd, std::getenv("BOARD_TRACE"));
  }
  if (board.plotting) {
    finishPlot();
    syncRecord(board.plot.fd, std::getenv("BOARD_PLOT"));
  }
  const char* path = std::getenv("BOARD_REPORT");
  if (path != nullptr && *path != '\0') {
    Out o;
    o.open(openRecord(path), 4096);
    report(o);
    o.flush();
    syncRecord(o.fd, path);
  }
}

// ---- The segment stepper -------------------------------------------------------

struct Stepper {
  double kx, ky, x0, y0, xs, ys;
  int32_t dirx, diry, delay;
  bool dry;  // the plan's pass: pulses are counted, the board is not touched
};

// The plan's tallies, made by a dry pass of the same path and stepper, as
// fractrace makes them before the go-ahead: per axis the pulses and the
// extent they reach in the path's own direction.
struct PlanAxis {
  uint64_t pulses = 0;
  int64_t at = 0, min = 0, max = 0;
  bool forward = true;
};
PlanAxis planAxes[2];

void planPulses(int32_t output, uint32_t count) {
  PlanAxis& a = planAxes[output == 1 ? 0 : 1];
  a.pulses += count;
  a.at += a.forward ? int64_t{count} : -int64_t{count};
  a.max = std::max(a.max, a.at);
  a.min = std::min(a.min, a.at);
}

// The pulses passes of the line drawer make on an axis whose accumulator grows
// by step: at once where that is sure, a whole step or one too small to reach
// 1 with room for the rounding; else pass by pass.
uint32_t planAxisPulses(int32_t passes, double step) {
  if (step == 0.0) return 0;
  if (step == 1.0) return static_cast<uint32_t>(passes - 1);
  if (step < 0.5 && static_cast<double>(passes) * (step + 0x1p-51) < 1.0 - 0x1p-50) return 0;
  uint32_t pulses = 0;
  double accumulator = 0.0;
  for (int32_t pass = 0; pass < passes; ++pass) {
    accumulator += step;
    if (accumulator > 1) {
      ++pulses;
      accumulator -= 1;
    }
  }
  return pulses;
}

// Below 2^500 and above 2^-500 a square is normal, and sqrt(x * x) is |x|.
bool plain(double v) { return std::fabs(v) < 0x1p500 && std::fabs(v) > 0x1p-500; }

void moveTo(Stepper& s, double X, double Y) {
  const double dy = s.ky * Y + s.y0 - s.ys;
  const double dx = s.kx * X + s.x0 - s.xs;
  double L, ux, uy;
  if (dx == 0.0 && dy == 0.0) {
    L = 0.0;
    ux = 0.0;
    uy = 0.0;
  } else if (dy == 0.0 && plain(dx)) {
    L = std::fabs(dx);
    ux = dx > 0.0 ? 1.0 : -1.0;
    uy = dy;
  } else if (dx == 0.0 && plain(dy)) {
    L = std::fabs(dy);
    ux = dx;
    uy = dy > 0.0 ? 1.0 : -1.0;
  } else {
    L = std::sqrt(dx * dx + dy * dy);
    ux = L > 0.0 ? dx / L : 0.0;
    uy = L > 0.0 ? dy / L : 0.0;
  }
  if (s.dry) {
    planAxes[0].forward = dx >= 0;
    planAxes[1].forward = dy >= 0;
  } else {
    direction(0, (dx >= 0) == (s.dirx == 1));
    direction(1, (dy >= 0) == (s.diry == 1));
  }
  const int32_t N = L < 2147483648.0 ? static_cast<int32_t>(L) : 0;
  if (N >= 2 && s.dry) {
    // An axis's pulses of one move all go one way, so their order across the
    // axes does not change the extent the plan reports.
    planPulses(1, planAxisPulses(N - 1, std::fabs(ux)));
    planPulses(4, planAxisPulses(N - 1, std::fabs(uy)));
  } else if (N >= 2) {
    const double sx = std::fabs(ux);
    const double sy = std::fabs(uy);
    double aX = 0;
    double aY = 0;
    int32_t output = 0;
    uint32_t run = 0;
    // The segment stepper's passes, deliberately apart (see the top); each axis
    // written out, as the least program keeps to the plainest code.
    for (int32_t pass = 1; pass < N; ++pass) {
      aY += sy;
      aX += sx;
      if (aX > 1) {
        if (output != 1) {
          if (run > 0) stepPulses(output, s.delay, run);
          output = 1;
          run = 0;
        }
        ++run;
        aX -= 1;
      }
      if (aY > 1) {
        if (output != 4) {
          if (run > 0) stepPulses(output, s.delay, run);
          output = 4;
          run = 0;
        }
        ++run;
        aY -= 1;
      }
    }
    if (run > 0) stepPulses(output, s.delay, run);
  }
  s.ys += N * uy;
  s.xs += N * ux;
}

int turnBit(int32_t i) {
  const uint32_t odd = static_cast<uint32_t>(i) >> std::countr_zero(static_cast<uint32_t>(i));
  return (odd & 3u) == 3u ? 1 : 0;
}

// M of order n: the low 32 bits of 2^(n+5) as a signed value, 0 for none.
int32_t iterations(int32_t n) {
  const int32_t doublings = static_cast<int32_t>(static_cast<uint32_t>(n) + 5u);
  if (doublings <= 0) return 0;
  return doublings >= 32 ? 0 : static_cast<int32_t>(uint32_t{1} << doublings);
}

// The path of M - 1 iterations with moves of d, each target handed to visit(i, X, Y).
template <class Visit>
void walk(int32_t M, double d, Visit visit) {
  int h = 1;
  int m = 0;
  double X = 0;
  double Y = 0;
  for (int32_t i = 1; i < M; ++i) {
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
    static const int NEW_MEMORY[4] = {2, 3, 0, 1};
    m = NEW_MEMORY[h];
    h = newH;
    visit(i, X, Y);
  }
}

void runPlot(Stepper& s, int32_t n, double c) {
  const int32_t M = iterations(n);
  std::fputs("\n\n", stdout);
  if (M < 2) {
    std::printf("%8ld\n", 1L);
    return;
  }
  walk(M, c + c, [&s](int32_t i, double X, double Y) {
    if ((i & 127) == 0) std::printf("%8ld\n", static_cast<long>(i));
    moveTo(s, X, Y);
  });
  std::printf("%8ld\n", static_cast<long>(M));
}

}  // namespace

std::string shortest(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Totals of the plan that may pass 2^64: waits of 2^62 pulses at 2^31 ms.
__extension__ typedef unsigned __int128 Wide;

std::string decimal(Wide value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

std::string mm(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  const std::string shown = text;
  return shown == "+0.0" || shown == "-0.0" ? "0.0" : shown;
}

std::string counted(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// fractrace's plan of the run, from a dry pass of the stepper set up as start,
// on standard error: the drawing's size and place, then the run's figures.
void tellPlan(const Stepper& start, int32_t n, double c, double msPerCall) {
  const int32_t M = iterations(n);
  if (M >= 2) {
    Stepper dry = start;
    dry.dry = true;
    walk(M, c + c, [&dry](int32_t, double X, double Y) { moveTo(dry, X, Y); });
  }
  std::string text;
  const PlanAxis& x = planAxes[0];
  const PlanAxis& y = planAxes[1];
  if (x.min == x.max && y.min == y.max) {
    text = "Drawing: none; the pen stays where it starts.\n";
  } else {
    double from[2], to[2];
    const double k[2] = {start.kx, start.ky};
    for (int a = 0; a < 2; ++a) {
      from[a] = k[a] == 0.0 ? 0.0 : static_cast<double>(planAxes[a].min) / k[a];
      to[a] = k[a] == 0.0 ? 0.0 : static_cast<double>(planAxes[a].max) / k[a];
      if (from[a] > to[a]) std::swap(from[a], to[a]);
    }
    text = "Drawing: " + mm("%.1f", to[0] - from[0]) + " x " + mm("%.1f", to[1] - from[1]) +
           " mm, X from " + mm("%+.1f", from[0]) + " to " + mm("%+.1f", to[0]) + " mm and Y from " +
           mm("%+.1f", from[1]) + " to " + mm("%+.1f", to[1]) + " mm of the pen's start.\n";
  }
  const uint64_t pulses = x.pulses + y.pulses;
  const uint64_t moves = M >= 2 ? static_cast<uint64_t>(M / 2 - 1) : 0;
  const uint64_t calls = 2 * (M >= 2 ? static_cast<uint64_t>(M - 1) : 0) + 2 * pulses + 10;
  const Wide waits =
      static_cast<Wide>(pulses) * 2 * static_cast<uint32_t>(std::max(start.delay, 0));
  const Wide tenths = (waits + 50) / 100;
  const double callMs = std::round(static_cast<double>(calls) * msPerCall);
  Wide seconds = (waits + (callMs > 0 ? static_cast<Wide>(callMs) : 0) + 500) / 1000;
  char minutesSeconds[16];
  std::snprintf(minutesSeconds, sizeof minutesSeconds, ":%02u:%02u",
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  text += "Run: " + counted(moves, "move", "moves") + ", " + counted(pulses, "pulse", "pulses") +
          ", " + decimal(tenths / 10) + "." + decimal(tenths % 10) + " s of waits, about " +
          decimal(seconds / 3600) + minutesSeconds + " at the machine.\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

struct AxisRead {
  long steps;
  double mm;
  long dir;
};

void tellPreview(long n, double c, long delay, AxisRead x, AxisRead y) {
  notes.known = true;
  notes.stepsPerMm[0] = std::fabs(static_cast<double>(x.steps) / x.mm);
  notes.stepsPerMm[1] = std::fabs(static_cast<double>(y.steps) / y.mm);
  notes.lines[0] = "fractrace: order " + std::to_string(n) + ", c = " + shortest(c) +
                   " mm, pulse delay " + std::to_string(delay) + " ms";
  notes.lines[1] = "Calibration: X " + std::to_string(x.steps) + " steps per " + shortest(x.mm) +
                   " mm, polarity " + std::to_string(x.dir) + "; Y " + std::to_string(y.steps) +
                   " steps per " + shortest(y.mm) + " mm, polarity " + std::to_string(y.dir);
}

int main() {
  startBoard();
  const double msPerCall = powerUp();
  std::FILE* file = std::fopen("stepcfg2.txt", "r");
  if (file == nullptr) {
    std::printf("File %s not found.\n", "stepcfg2.txt");
    finishBoard();
    return 1;
  }
  long stepsx = 0, dirxRead = 0, stepsy = 0, diryRead = 0;
  double mmx = 0, mmy = 0;
  if (std::fscanf(file, "%ld %lf %ld", &stepsx, &mmx, &dirxRead) != 3 ||
      std::fscanf(file, "%ld %lf %ld", &stepsy, &mmy, &diryRead) != 3) {
    return 1;
  }
  long n = 0, delayRead = 0;
  double c = 0;
  std::fputs("\nDragon Curve\n\nInput Dragon Curve order n (int 5): ", stdout);
  std::fflush(stdout);
  if (std::scanf("%ld", &n) != 1) return 1;
  std::fputs("\nInput c (float 0.75 mm): ", stdout);
  std::fflush(stdout);
  if (std::scanf("%lf", &c) != 1) return 1;
  std::fputs("\nInput stepper motor delay (int 0 ms): ", stdout);
  std::fflush(stdout);
  if (std::scanf("%ld", &delayRead) != 1) return 1;
  std::fputs("\n\n", stdout);
  std::printf("Dragon curve order:  %6ld\n", n);
  std::printf("c:                    %9.3lf mm\n", c);
  std::printf("Stepper motor delay: %6ld delay units\n\n", delayRead);
  std::printf("stepsx mmx dirx:     %6ld %9.3lf %3ld\n", stepsx, mmx, dirxRead);
  std::printf("stepsy mmy diry:     %6ld %9.3lf %3ld\n", stepsy, mmy, diryRead);
  tellPreview(n, c, delayRead, {stepsx, mmx, dirxRead}, {stepsy, mmy, diryRead});
  Stepper s{};
  s.kx = static_cast<double>(stepsx) / mmx;
  s.ky = static_cast<double>(stepsy) / mmy;
  s.x0 = s.kx * 0.0;
  s.y0 = s.ky * 0.0;
  s.xs = s.x0;
  s.ys = s.y0;
  s.dirx = static_cast<int32_t>(dirxRead);
  s.diry = static_cast<int32_t>(diryRead);
  s.delay = static_cast<int32_t>(delayRead);
  std::fflush(stdout);
  tellPlan(s, static_cast<int32_t>(n), c, msPerCall);
  std::fputs("\nStart milling or plotting (Y/n return)? ", stdout);
  std::fflush(stdout);
  char answer = 'n';
  if (std::scanf(" %c", &answer) != 1 || answer != 'Y') {
    std::fputs("\n\nProgram terminated.\n\n", stdout);
    finishBoard();
    return 0;
  }
  runPlot(s, static_cast<int32_t>(n), c);
  powerDown();
  std::printf("\n%12.5lf\n", 0.0);
  finishBoard();
  return 0;
}
