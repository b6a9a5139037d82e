// Writers of the simulated board's preview: the run report as JSON and the
// pen's path as an SVG picture, both from a motion model. They format by hand
// into a RecordText, so they may run inside a signal handler.
#pragma once

#include "motion.h"
#include "record_text.h"

namespace board::sim {

// Writes the report as one JSON object; interrupted marks a run that a signal
// ended, whose figures are those of the motion up to that moment.
void writeReport(RecordText& out, const MotionModel& motion, bool interrupted);

// Writes an SVG of the path (y upwards, scaled to the extent, start marked,
// the report as caption, and a caption line for an interrupted run).
void writePlot(RecordText& out, const MotionModel& motion, bool interrupted);

}  // namespace board::sim
