// The preview files: JSON report and SVG path picture.
#include "preview_writer.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace board::sim {
namespace {

const char* onOff(bool on) { return on ? "on" : "off"; }
const char* jsonBool(bool on) { return on ? "true" : "false"; }

// "H:MM:SS" of a number of seconds.
void clockTime(RecordText& out, uint64_t seconds) {
  const uint64_t minutes = seconds / 60 % 60;
  const uint64_t rest = seconds % 60;
  out.number(seconds / 3600).text(minutes < 10 ? ":0" : ":").number(minutes);
  out.text(rest < 10 ? ":0" : ":").number(rest);
}

constexpr int kCaptionLines = 5;

// The report in words, one <text> element per line; no text here needs XML escaping.
void caption(RecordText& out, const MotionModel& m, bool interrupted, double left, double top,
             double lineHeight) {
  const AxisTotals& x = m.axis(kAxisX);
  const AxisTotals& y = m.axis(kAxisY);
  int line = 0;
  auto startLine = [&] {
    out.text("<text x=\"").fixed(left, 0).text("\" y=\"");
    out.fixed(top + lineHeight * line++, 0).text("\">");
  };
  startLine();
  out.text("Least run time: ").number(m.boardCalls()).text(" board calls plus waits of ");
  out.number(m.waitMilliseconds()).text(" ms in all");
  if (m.waitMilliseconds() > 0) {
    out.text(" (");
    clockTime(out, m.waitMilliseconds() / 1000);
    out.text(" h:min:s)");
  }
  out.text("</text>\n");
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

// The polyline's points: the corners as they are (no copy: this may run in a
// signal handler), then where the motors are now, unless that is the last corner.
void pathPoints(RecordText& out, const MotionModel& m) {
  const std::vector<StepPoint>& corners = m.corners();
  std::size_t written = 0;
  auto point = [&](const StepPoint& p) {
    if (written > 0) out.text(written % 8 == 0 ? "\n" : " ");
    out.signedNumber(p.x).text(",").signedNumber(p.y);
    ++written;
  };
  for (const StepPoint& corner : corners) point(corner);
  if (corners.empty() || !(corners.back() == m.position())) point(m.position());
}

}  // namespace

void writeReport(RecordText& out, const MotionModel& m, bool interrupted) {
  const AxisTotals& x = m.axis(kAxisX);
  const AxisTotals& y = m.axis(kAxisY);
  out.text("{\n  \"board_calls\": ").number(m.boardCalls()).text(",\n");
  out.text("  \"pulses\": {\"x_positive\": ").number(x.positivePulses);
  out.text(", \"x_negative\": ").number(x.negativePulses);
  out.text(", \"y_positive\": ").number(y.positivePulses);
  out.text(", \"y_negative\": ").number(y.negativePulses).text("},\n");
  out.text("  \"direction_writes\": {\"x\": ").number(x.directionWrites);
  out.text(", \"y\": ").number(y.directionWrites).text("},\n");
  out.text("  \"position\": {\"x\": ").signedNumber(m.position().x);
  out.text(", \"y\": ").signedNumber(m.position().y).text("},\n");
  out.text("  \"extent\": {\"x_min\": ").signedNumber(x.min).text(", \"x_max\": ").signedNumber(x.max);
  out.text(", \"y_min\": ").signedNumber(y.min).text(", \"y_max\": ").signedNumber(y.max).text("},\n");
  out.text("  \"wait_ms\": ").number(m.waitMilliseconds()).text(",\n");
  out.text("  \"run_lines_on\": {\"3\": ").text(jsonBool(m.isOn(OUT_RUN_1)));
  out.text(", \"6\": ").text(jsonBool(m.isOn(OUT_RUN_2))).text("},\n");
  out.text("  \"segments\": ").number(m.segmentCount()).text(",\n");
  out.text("  \"interrupted\": ").text(jsonBool(interrupted)).text("\n}\n");
}

void writePlot(RecordText& out, const MotionModel& m, bool interrupted) {
  const AxisTotals& ax = m.axis(kAxisX);
  const AxisTotals& ay = m.axis(kAxisY);
  // The drawing is in motor steps inside a nested viewport; only its frame and
  // the caption are in pixels. Doubles: an extent may exceed what int32 holds.
  const double spanX = static_cast<double>(ax.max - ax.min);
  const double spanY = static_cast<double>(ay.max - ay.min);
  const double pad = std::max({spanX, spanY, 1.0}) / 25.0;
  const double boxW = spanX + 2 * pad;
  const double boxH = spanY + 2 * pad;
  const double scale = 760.0 / std::max(boxW, boxH);  // pixels per step
  const double drawW = boxW * scale;
  const double drawH = boxH * scale;

  const int lines = kCaptionLines + (interrupted ? 1 : 0);
  const double margin = 20.0;
  const double lineHeight = 18.0;
  const double width = std::max(drawW, 680.0) + 2 * margin;
  const double captionTop = margin + drawH + 24.0;
  const double height = captionTop + lineHeight * lines + margin / 2;

  out.text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  out.text("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"").fixed(width, 0);
  out.text("\" height=\"").fixed(height, 0).text("\" viewBox=\"0 0 ").fixed(width, 0).text(" ");
  out.fixed(height, 0).text("\">\n");
  out.text("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
  // y upwards: the group mirrors y, so the points below are plain step positions.
  out.text("<svg x=\"").fixed((width - drawW) / 2, 2).text("\" y=\"").fixed(margin, 2);
  out.text("\" width=\"").fixed(drawW, 2).text("\" height=\"").fixed(drawH, 2);
  out.text("\" viewBox=\"").fixed(static_cast<double>(ax.min) - pad, 3).text(" ");
  out.fixed(-static_cast<double>(ay.max) - pad, 3).text(" ").fixed(boxW, 3).text(" ");
  out.fixed(boxH, 3).text("\">\n<g transform=\"scale(1,-1)\">\n");
  out.text("<polyline id=\"path\" fill=\"none\" stroke=\"#1f4e9c\" stroke-width=\"");
  out.fixed(1.5 / scale, 5);
  out.text("\" stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"");
  pathPoints(out, m);
  out.text("\"/>\n");
  const StepPoint start = m.corners().empty() ? m.position() : m.corners().front();
  out.text("<circle id=\"start\" cx=\"").signedNumber(start.x).text("\" cy=\"");
  out.signedNumber(start.y).text("\" r=\"").fixed(5.0 / scale, 5);
  out.text("\" fill=\"#2ca02c\" fill-opacity=\"0.8\"/>\n");
  out.text("</g>\n</svg>\n");
  out.text("<g id=\"caption\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#222\">\n");
  caption(out, m, interrupted, margin, captionTop, lineHeight);
  out.text("</g>\n</svg>\n");
}

}  // namespace board::sim
