// jogpad --help: what the program does, its keys, its environment and its exit
// statuses, in a terminal's 80 columns.
#include "usage.h"

namespace jogpad {

// The name heads the --version line and the note on ignored arguments; --help prints the usage
// text just before the shared options block, which is why it ends in a blank line. Its key list
// repeats JOG_KEYS and the 100-step burst in main.cpp, and the Y-first count order of printCounts,
// so any change there must be made here too.
const process::About ABOUT = {"jogpad", R"(Usage: jogpad [--help | --version]

Moves the two motors of a two-axis machine by hand. It powers the board up,
then each jog key runs one motor 100 steps and shows both running step counts,
the Y count first. Keys are read from the terminal itself, without Enter:
  a   X motor, direction output 2 on, X count -100
  z   X motor, direction output 2 off, X count +100
  .   Y motor, direction output 5 on, Y count -100
  ,   Y motor, direction output 5 off, Y count +100
  p   power the board down and end
Every other key, upper-case letters included, is ignored. Ctrl-C ends the
program at once, without power-down.

Simulated board (where the board maker's library is not bound):
  BOARD_TRACE=FILE   one line per board operation and wait
  BOARD_PLOT=FILE    an SVG picture of the path the motors took
  BOARD_REPORT=FILE  the run's figures as JSON
  BOARD_FAST=1       waits are counted, not slept

Exit status: 0 after p; 1 when there is no terminal to read keys from or it
went away (the board is powered down first), or when console text or a board
record was lost.

)"};

}  // namespace jogpad
