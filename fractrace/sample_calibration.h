// What fractrace tells a user whose folder has no calibration file: where it
// looked, and where a sample calibration is to be had.
#pragma once

#include <cstdio>

namespace fractrace {

// Writes one line to `out` naming the folder `fileName` was looked for in and
// a sample calibration: the installed one or the source tree's, where either is
// found beside the program, or else examples/ of the source tree.
void tellWhereSampleCalibrationIs(std::FILE* out, const char* fileName);

}  // namespace fractrace
