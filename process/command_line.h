// The command-line options every program answers before it does anything else:
// --help (or -h) and --version. Every other argument is ignored, and named so
// on standard error.
#pragma once

namespace process {

// What a program says about itself: its name, and the text --help prints
// before the options answered here, ending in a blank line.
struct About {
  const char* name;
  const char* usage;
};

// When an argument is exactly --help, -h or --version (the first such one
// counts), writes the usage text or the line "NAME VERSION" to standard output
// and returns true: the program then ends at once, the board untouched.
// Otherwise names any arguments on standard error as ignored and returns false.
bool answerHelpOrVersion(int argc, const char* const argv[], const About& about);

}  // namespace process
