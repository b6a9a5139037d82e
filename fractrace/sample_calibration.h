// What fractrace tells a user whose folder has no calibration file it can
// read: where it looked, why the file there cannot be read, and where a
// sample calibration is to be had.
#pragma once

#include <cstdio>

namespace fractrace {

// Writes one line to `out` naming the folder `fileName` was looked for in and
// a sample calibration: the installed one or the source tree's, where either is
// found beside the program, or else examples/ of the source tree.
void tellWhereSampleCalibrationIs(std::FILE* out, const char* fileName);

// Writes one line to `out` saying that `fileName` in the current folder exists
// but cannot be read, and the system's `reason` why.
void tellCalibrationCannotBeRead(std::FILE* out, const char* fileName, const char* reason);

}  // namespace fractrace
