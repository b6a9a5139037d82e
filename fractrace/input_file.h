// Opening the calibration file for reading: only a regular file (or a link to
// one) is read, and nothing else can make the opening wait or feed the plotter
// endless text. One implementation file per platform.
#pragma once

#include <cstdio>

namespace fractrace {

struct OpenedInput {
  std::FILE* file;     // open for reading in text mode; nullptr when not opened
  bool missing;        // not opened because there is no such file
  char problem[128];   // otherwise why not, to follow the file's name:
                       // "is a directory, not a file", "could not be opened (...)"
};

// Opens the file `name` for reading if it is a regular file; returns at once
// whatever the name refers to.
OpenedInput openInputFile(const char* name);

}  // namespace fractrace
