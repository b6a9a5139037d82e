// The preview files: JSON report and SVG path picture.
#include "preview_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <unistd.h>

#include "../decimal.h"
#include "preview_notes.h"
#include "scratch_file.h"

namespace board::sim {
namespace {

const char* onOff(bool on) { return on ? "on" : "off"; }
const char* jsonBool(bool on) { return on ? "true" : "false"; }

// "H:MM:SS" of a number of milliseconds, the hours as many as there are.
void clockTime(RecordText& out, WideCount ms) {
  ms.divide(1000);
  const uint32_t seconds = ms.divide(60);
  const uint32_t minutes = ms.divide(60);
  out.number(ms).text(minutes < 10 ? ":0" : ":").number(uint64_t{minutes});
  out.text(seconds < 10 ? ":0" : ":").number(uint64_t{seconds});
}

// The lines of the report in words, below what the program said of the run.
constexpr int REPORT_LINES = 5;

int captionLines(bool interrupted) {
  return process::captionLineCount() + REPORT_LINES + (interrupted ? 1 : 0);
}

// Text of the program's, with what XML would read as markup escaped.
void escaped(RecordText& out, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '&') {
      out.text("&amp;");
    } else if (*c == '<') {
      out.text("&lt;");
    } else if (*c == '>') {
      out.text("&gt;");
    } else {
      out.text(c, 1);
    }
  }
}

// Whether the program said how many steps make a millimetre on both axes.
bool inMillimetres() {
  return process::stepsPerMmKnown() && process::stepsPerMm(0) > 0 && process::stepsPerMm(1) > 0;
}

// The extent's size: in millimetres where the scale is known, else in steps.
void drawingSize(RecordText& out, const AxisTotals& x, const AxisTotals& y) {
  const double spanX = static_cast<double>(x.max) - static_cast<double>(x.min);
  const double spanY = static_cast<double>(y.max) - static_cast<double>(y.min);
  if (inMillimetres()) {
    out.text("Drawing: ").fixed(spanX / process::stepsPerMm(0), 1).text(" x ");
    out.fixed(spanY / process::stepsPerMm(1), 1).text(" mm");
  } else {
    out.text("Drawing: ").fixed(spanX, 0).text(" x ").fixed(spanY, 0).text(" motor steps");
  }
}

// The program's lines, then the report in words, one <text> element per line.
void caption(RecordText& out, const MotionModel& m, bool interrupted, double left, double top,
             double lineHeight) {
  const AxisTotals& x = m.axis(AXIS_X);
  const AxisTotals& y = m.axis(AXIS_Y);
  int line = 0;
  auto startLine = [&] {
    out.text("<text x=\"").fixed(left, 0).text("\" y=\"");
    out.fixed(top + lineHeight * line++, 0).text("\">");
  };
  for (int index = 0; index < process::captionLineCount(); ++index) {
    startLine();
    escaped(out, process::captionLine(index));
    out.text("</text>\n");
  }
  startLine();
  drawingSize(out, x, y);
  out.text("; waits ");
  WideCount rounded = m.waitMilliseconds();
  rounded.add(500);  // to the nearest second
  clockTime(out, rounded);
  out.text(", ").number(m.waitMilliseconds()).text(" ms; ").number(m.boardCalls());
  out.text(" board calls</text>\n");
  for (const auto& [name, a] : {std::pair{"X", &x}, std::pair{"Y", &y}}) {
    startLine();
    out.text(name).text(" pulses ").number(a->positivePulses).text(" positive, ");
    out.number(a->negativePulses).text(" negative; direction writes ").number(a->directionWrites);
    out.text("</text>\n");
  }
  startLine();
  out.text("End at (").signedNumber(m.position().x).text(", ").signedNumber(m.position().y);
  out.text(") steps; extent X ").signedNumber(x.min).text(" to ").signedNumber(x.max);
  out.text(", Y ").signedNumber(y.min).text(" to ").signedNumber(y.max).text("</text>\n");
  startLine();
  out.text("Run lines at the end: 3 ").text(onOff(m.isOn(OUT_RUN_1))).text(", 6 ");
  out.text(onOff(m.isOn(OUT_RUN_2))).text("; ").number(m.segmentCount());
  out.text(" straight segments</text>\n");
  if (interrupted) {
    startLine();
    out.text("Interrupted by a signal: the motion up to that moment</text>\n");
  }
}

// Where the parts of the picture go for an extent: the drawing is in motor
// steps inside a nested viewport; only its frame and the caption are in pixels.
// Doubles: an extent may exceed what int32 holds.
struct Frame {
  double pad;         // steps of blank around the path
  double boxW, boxH;  // the viewport, in steps
  double scale;       // pixels per step
  double drawW, drawH;
  double width, height;
  double captionTop;
};

constexpr double MARGIN = 20.0;
constexpr double LINE_HEIGHT = 18.0;
constexpr double LEGEND_HEIGHT = 30.0;  // the row of the start marker and the scale bars
constexpr double LONGEST_BAR = 120.0;   // pixels
const char* const START_FILL = "#2ca02c";

Frame frameOf(const AxisTotals& x, const AxisTotals& y, bool interrupted) {
  Frame f{};
  // In doubles before the difference, which in 64 bits could overflow.
  const double spanX = static_cast<double>(x.max) - static_cast<double>(x.min);
  const double spanY = static_cast<double>(y.max) - static_cast<double>(y.min);
  f.pad = std::max({spanX, spanY, 1.0}) / 25.0;
  f.boxW = spanX + 2 * f.pad;
  f.boxH = spanY + 2 * f.pad;
  f.scale = 760.0 / std::max(f.boxW, f.boxH);
  f.drawW = f.boxW * f.scale;
  f.drawH = f.boxH * f.scale;
  const int lines = captionLines(interrupted);
  f.width = std::max(f.drawW, 680.0) + 2 * MARGIN;
  f.captionTop = MARGIN + f.drawH + LEGEND_HEIGHT + 24.0;
  f.height = f.captionTop + LINE_HEIGHT * lines + MARGIN / 2;
  return f;
}

// The longest of 1, 2 and 5 times a power of ten millimetres whose bar at
// pxPerMm stays within LONGEST_BAR pixels (the shortest tried, 0.001 mm, if none).
double barMillimetres(double pxPerMm) {
  constexpr double FACTORS[] = {1.0, 2.0, 5.0};
  double best = 0.001;
  for (double power = 0.001; power <= 1e12; power *= 10) {
    for (const double factor : FACTORS) {
      if (power * factor * pxPerMm <= LONGEST_BAR) best = power * factor;
    }
  }
  return best;
}

// A scale bar starting at x: length mm along axis (0 X, 1 Y), drawn at the
// picture's pixels per step; named by axis when the two scales differ.
double scaleBar(RecordText& out, const Frame& f, int axis, double x, double row, bool named) {
  const double mm = barMillimetres(process::stepsPerMm(axis) * f.scale);
  const double length = mm * process::stepsPerMm(axis) * f.scale;
  const int decimals = mm >= 1 ? 0 : mm >= 0.1 ? 1 : mm >= 0.01 ? 2 : 3;
  out.text("<line id=\"scale-").text(axis == 0 ? "x" : "y").text("\" x1=\"").fixed(x, 3);
  out.text("\" y1=\"").fixed(row, 0).text("\" x2=\"").fixed(x + length, 3).text("\" y2=\"");
  out.fixed(row, 0).text("\" stroke=\"#222\" stroke-width=\"2\"/>\n");
  out.text("<text x=\"").fixed(x + length + 8, 0).text("\" y=\"").fixed(row + 4, 0);
  out.text("\" data-mm=\"").fixed(mm, decimals).text("\">").fixed(mm, decimals).text(" mm");
  if (named) out.text(axis == 0 ? " along X" : " along Y");
  out.text("</text>\n");
  return x + length + 120;
}

// The start marker named, and the scale: bars in millimetres, or a word that
// the picture is in motor steps.
void legend(RecordText& out, const Frame& f) {
  const double row = MARGIN + f.drawH + LEGEND_HEIGHT / 2 + 6;
  out.text("<g id=\"legend\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#222\">\n");
  out.text("<circle cx=\"").fixed(MARGIN + 5, 0).text("\" cy=\"").fixed(row, 0);
  out.text("\" r=\"5\" fill=\"").text(START_FILL).text("\" fill-opacity=\"0.8\"/>\n");
  out.text("<text x=\"").fixed(MARGIN + 16, 0).text("\" y=\"").fixed(row + 4, 0);
  out.text("\">Start: where the pen stood at power-up</text>\n");
  const double barsAt = MARGIN + 300;
  if (!inMillimetres()) {
    out.text("<text x=\"").fixed(barsAt, 0).text("\" y=\"").fixed(row + 4, 0);
    out.text("\">No calibration known: the picture is in motor steps</text>\n");
  } else if (process::stepsPerMm(0) == process::stepsPerMm(1)) {
    scaleBar(out, f, 0, barsAt, row, false);
  } else {
    scaleBar(out, f, 1, scaleBar(out, f, 0, barsAt, row, true), row, true);
  }
  out.text("</g>\n");
}

// The plot file: the declaration at offset 0, the room for the frame (blank
// until the end), then the polyline, whose points follow as the pen moves.
constexpr char DECLARATION[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::size_t DECLARATION_SIZE = sizeof DECLARATION - 1;
constexpr char PATH_START[] =
    "<polyline id=\"path\" fill=\"none\" stroke=\"#1f4e9c\" stroke-linejoin=\"round\" "
    "stroke-linecap=\"round\" points=\"";
constexpr char BLANKS[] = "                                                               \n";

// The most a point takes: separator, two signed 64-bit numbers and a comma.
constexpr std::size_t POINT_MAX = 1 + 2 * (1 + DECIMAL_MAX) + 1;

char* putCoordinate(char* out, int64_t value) {
  // The magnitude in unsigned arithmetic, so the most negative value is fine too.
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0u - magnitude;
  }
  char digits[DECIMAL_MAX];
  char* const end = digits + DECIMAL_MAX;
  for (const char* digit = decimalDigits(end, magnitude); digit != end; ++digit) *out++ = *digit;
  return out;
}

}  // namespace

void writeReport(RecordText& out, const MotionModel& m, bool interrupted) {
  const AxisTotals& x = m.axis(AXIS_X);
  const AxisTotals& y = m.axis(AXIS_Y);
  out.text("{\n  \"board_calls\": ").number(m.boardCalls()).text(",\n");
  out.text("  \"pulses\": {\"x_positive\": ").number(x.positivePulses);
  out.text(", \"x_negative\": ").number(x.negativePulses);
  out.text(", \"y_positive\": ").number(y.positivePulses);
  out.text(", \"y_negative\": ").number(y.negativePulses).text("},\n");
  out.text("  \"direction_writes\": {\"x\": ").number(x.directionWrites);
  out.text(", \"y\": ").number(y.directionWrites).text("},\n");
  out.text("  \"position\": {\"x\": ").signedNumber(m.position().x);
  out.text(", \"y\": ").signedNumber(m.position().y).text("},\n");
  out.text("  \"extent\": {\"x_min\": ")
      .signedNumber(x.min)
      .text(", \"x_max\": ")
      .signedNumber(x.max);
  out.text(", \"y_min\": ")
      .signedNumber(y.min)
      .text(", \"y_max\": ")
      .signedNumber(y.max)
      .text("},\n");
  out.text("  \"wait_ms\": ").number(m.waitMilliseconds()).text(",\n");
  out.text("  \"run_lines_on\": {\"3\": ").text(jsonBool(m.isOn(OUT_RUN_1)));
  out.text(", \"6\": ").text(jsonBool(m.isOn(OUT_RUN_2))).text("},\n");
  out.text("  \"segments\": ").number(m.segmentCount()).text(",\n");
  out.text("  \"interrupted\": ").text(jsonBool(interrupted)).text("\n}\n");
}

void writePlotFrame(RecordText& out, const AxisTotals& x, const AxisTotals& y, bool interrupted) {
  const Frame f = frameOf(x, y, interrupted);
  out.text("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"").fixed(f.width, 0);
  out.text("\" height=\"").fixed(f.height, 0).text("\" viewBox=\"0 0 ").fixed(f.width, 0).text(" ");
  out.fixed(f.height, 0).text("\">\n");
  out.text("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
  out.text("<svg x=\"").fixed((f.width - f.drawW) / 2, 2).text("\" y=\"").fixed(MARGIN, 2);
  out.text("\" width=\"").fixed(f.drawW, 2).text("\" height=\"").fixed(f.drawH, 2);
  out.text("\" viewBox=\"").fixed(static_cast<double>(x.min) - f.pad, 3).text(" ");
  out.fixed(-static_cast<double>(y.max) - f.pad, 3).text(" ").fixed(f.boxW, 3).text(" ");
  out.fixed(f.boxH, 3).text("\">\n");
  // y upwards: the group mirrors y, so the points are plain step positions. The
  // line width is set here, since the polyline was started before it was known.
  out.text("<g transform=\"scale(1,-1)\" stroke-width=\"").fixed(1.5 / f.scale, 5).text("\">\n");
}

void PlotWriter::start(const char* path, const RecordFile* const* others, int otherCount) {
  record_.open(path, others, otherCount);
  if (!record_.writable()) return;
  if (record_.direct()) {
    scratch_ = openScratchFile();
    if (scratch_ < 0) return record_.fail(errno);
    body_ = scratch_;
  } else {
    body_ = record_.fd();
  }
  on_ = true;
  static_assert(DECLARATION_SIZE + PLOT_FRAME_ROOM + sizeof PATH_START <= BUFFER_SIZE);
  std::memcpy(buffer_, DECLARATION, DECLARATION_SIZE);
  std::memset(buffer_ + DECLARATION_SIZE, ' ', PLOT_FRAME_ROOM - 1);
  buffer_[DECLARATION_SIZE + PLOT_FRAME_ROOM - 1] = '\n';
  used_ = DECLARATION_SIZE + PLOT_FRAME_ROOM;
  std::memcpy(buffer_ + used_, PATH_START, sizeof PATH_START - 1);
  used_ += sizeof PATH_START - 1;
  flush();
}

void PlotWriter::point(StepPoint p) {
  if (!on_) return;
  if (BUFFER_SIZE - used_ < POINT_MAX) flush();
  char* out = buffer_ + used_;
  if (points_ > 0) *out++ = points_ % 8 == 0 ? '\n' : ' ';
  out = putCoordinate(out, p.x);
  *out++ = ',';
  out = putCoordinate(out, p.y);
  used_ = static_cast<std::size_t>(out - buffer_);
  if (points_ == 0) first_ = p;
  last_ = p;
  ++points_;
}

void PlotWriter::flush() {
  if (!on_ || used_ == 0) return;
  const int error = writeAll(body_, buffer_, used_, Sink::newFile);
  used_ = 0;
  if (error != 0) fail(error);
}

void PlotWriter::fail(int error) {
  on_ = false;
  record_.fail(error);
}

bool PlotWriter::finish(const MotionModel& m, bool interrupted) {
  if (on_ && endPicture(m, interrupted) && record_.direct()) copyToTarget();
  on_ = false;
  if (scratch_ >= 0) {
    ::close(scratch_);
    scratch_ = -1;
  }
  return record_.complete();
}

bool PlotWriter::endPicture(const MotionModel& m, bool interrupted) {
  // The path ends where the motors are; when nothing moved it is that point alone.
  if (points_ == 0 || !(last_ == m.position())) point(m.position());
  flush();
  if (!on_) return false;
  const Frame f = frameOf(m.axis(AXIS_X), m.axis(AXIS_Y), interrupted);
  RecordText out(body_, Sink::newFile);
  out.text("\"/>\n<circle id=\"start\" cx=\"").signedNumber(first_.x).text("\" cy=\"");
  out.signedNumber(first_.y).text("\" r=\"").fixed(5.0 / f.scale, 5);
  out.text("\" fill=\"").text(START_FILL).text("\" fill-opacity=\"0.8\"/>\n");
  out.text("</g>\n</svg>\n");
  legend(out, f);
  out.text("<g id=\"caption\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#222\">\n");
  caption(out, m, interrupted, MARGIN, f.captionTop, LINE_HEIGHT);
  out.text("</g>\n</svg>\n");
  if (const int error = out.finish()) {
    fail(error);
    return false;
  }
  return writeFrame(m, interrupted);
}

bool PlotWriter::writeFrame(const MotionModel& m, bool interrupted) {
  // The frame goes into its room through the file offset, which only the
  // appending has moved so far; blank lines fill the rest of the room.
  const off_t room = static_cast<off_t>(DECLARATION_SIZE);
  const off_t roomEnd = room + static_cast<off_t>(PLOT_FRAME_ROOM) - 1;
  if (::lseek(body_, room, SEEK_SET) < 0) {
    fail(errno);
    return false;
  }
  RecordText out(body_, Sink::newFile);
  writePlotFrame(out, m.axis(AXIS_X), m.axis(AXIS_Y), interrupted);
  int error = out.finish();
  off_t at = error == 0 ? ::lseek(body_, 0, SEEK_CUR) : -1;
  if (error == 0 && at < 0) error = errno;
  if (error == 0 && at > roomEnd) error = EOVERFLOW;
  while (error == 0 && at < roomEnd) {
    const std::size_t part = std::min(static_cast<std::size_t>(roomEnd - at), sizeof BLANKS - 1);
    error = writeAll(body_, BLANKS, part, Sink::newFile);
    at += static_cast<off_t>(part);
  }
  if (error != 0) fail(error);
  return error == 0;
}

void PlotWriter::copyToTarget() {
  // The buffer is free by now: the whole picture is in the scratch file.
  for (off_t at = 0;;) {
    const ssize_t got = readScratch(body_, buffer_, sizeof buffer_, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(errno);
    if (got == 0) return;
    record_.write(buffer_, static_cast<std::size_t>(got));
    if (!record_.writable()) return;
    at += got;
  }
}

}  // namespace board::sim
