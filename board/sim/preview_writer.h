// Writers of the simulated board's preview: the run report as JSON, and the
// pen's path as an SVG picture written while the pen moves, so that neither
// needs memory that grows with the run. They format by hand with plain writes,
// so they may run inside a signal handler.
#pragma once

#include <cstddef>

#include "motion.h"
#include "record_file.h"
#include "record_text.h"

namespace board::sim {

// Writes the report as one JSON object; interrupted marks a run that a signal
// ended, whose figures are those of the motion up to that moment.
void writeReport(RecordText& out, const MotionModel& motion, bool interrupted);

// Bytes kept near the top of a plot for its frame, whose sizes are known only
// at the end.
inline constexpr std::size_t PLOT_FRAME_ROOM = 640;

// Writes the plot's frame for the extent of x and y, in steps: the picture's
// size, the viewport in steps and the line width; interrupted leaves room for
// one more caption line. Never longer than PLOT_FRAME_ROOM - 1 bytes.
void writePlotFrame(RecordText& out, const AxisTotals& x, const AxisTotals& y, bool interrupted);

// The SVG of the pen's path (y upwards, scaled to the extent, start marked,
// the report as caption). The corners go into the plot's new file a buffer at
// a time as the model reaches them; the frame is written into the room kept for
// it when the run ends. A target written directly (a FIFO, a terminal) cannot
// be written out of order: its picture is made in an unnamed scratch file and
// copied there at the end.
class PlotWriter {
 public:
  constexpr PlotWriter() = default;
  PlotWriter(const PlotWriter&) = delete;
  PlotWriter& operator=(const PlotWriter&) = delete;

  // Opens the plot's record (see RecordFile::open) and starts the picture; a
  // failure is said on standard error and leaves the plot off.
  void start(const char* path, const RecordFile* const* others, int otherCount);
  const RecordFile& record() const { return record_; }
  // Whether corners are being drawn.
  bool on() const { return on_; }

  // The model's corner sink; writer is the PlotWriter.
  static void atCorner(void* writer, StepPoint corner) {
    static_cast<PlotWriter*>(writer)->point(corner);
  }

  // Ends the picture at the motion's position, with its frame and caption (and
  // a caption line for an interrupted run), and completes the record (see
  // RecordFile::complete). Async-signal-safe; later calls write nothing.
  bool finish(const MotionModel& motion, bool interrupted);

 private:
  static constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 14;

  void point(StepPoint p);
  void flush();
  void fail(int error);
  bool endPicture(const MotionModel& motion, bool interrupted);
  bool writeFrame(const MotionModel& motion, bool interrupted);
  void copyToTarget();

  RecordFile record_{"plot"};
  int body_ = -1;     // where the picture is made: the record's file or the scratch file
  int scratch_ = -1;  // the scratch file, for a target written directly
  bool on_ = false;
  uint64_t points_ = 0;
  StepPoint first_;
  StepPoint last_;
  std::size_t used_ = 0;
  char buffer_[BUFFER_SIZE] = {};
};

}  // namespace board::sim
