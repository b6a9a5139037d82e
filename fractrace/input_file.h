// Opening the calibration file for reading: only a regular file (or a link to
// one) is read, and nothing else can make the opening wait or feed the plotter
// endless text. One implementation file per platform.
#pragma once

#include <cstdio>

namespace fractrace {

struct OpenedInput {
  std::FILE* file;    // open for reading, in binary on every system; nullptr when not opened
  bool unopened;      // the name could not be opened at all ("not found")
  char problem[128];  // why, to follow the file's name: "is a directory, not a
                      // file", or for an unopened file the system's reason
};

// Opens the file `name` for reading if it is a regular file; returns at once
// whatever the name refers to.
OpenedInput openInputFile(const char* name);

// For the platform files: a file not opened because of `problem`, with the
// system's reason for error when it is not 0.
OpenedInput notOpened(const char* problem, int error);

}  // namespace fractrace
