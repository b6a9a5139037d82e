// fractrace --help: what the program does, its dialogue, its file, its
// environment and its exit statuses, in a terminal's 80 columns.
#include "usage.h"

namespace fractrace {

const process::About ABOUT = {"fractrace", R"(Usage: fractrace [--help | --version]

Plots or mills a dragon curve on a two-axis machine whose X and Y stepper
drivers take step and direction signals from a USB interface board. It powers
the board up, reads the calibration, asks for three numbers and a go-ahead,
then draws the curve as axis-parallel moves.

Dialogue (the answers may also be typed on one line: 5 0.75 0 Y):
  order n   a whole number; each order up doubles the curve
  c         half the length of one stroke, in millimetres
  delay     the wait after each edge of every step pulse, in milliseconds
  go-ahead  only an answer starting with an upper-case Y starts the run

Calibration: stepcfg2.txt in the current folder, six numbers
  stepsx mmx dirx stepsy mmy diry
per axis a number of steps, the millimetres they move, and the direction
polarity (1 or 0). A sample is share/doc/fractrace-jogpad/stepcfg2.txt where
the programs are installed, and examples/stepcfg2.txt in the source tree.

Simulated board (where the board maker's library is not bound):
  BOARD_TRACE=FILE   one line per board operation and wait
  BOARD_PLOT=FILE    an SVG picture of the path the pen took
  BOARD_REPORT=FILE  the run's figures as JSON
  BOARD_FAST=1       waits are counted, not slept

Exit status: 0 after a run, or when the run was declined; 1 when the
calibration or a typed value is unusable (nothing moved), or when console text
or a board record was lost.

)"};

}  // namespace fractrace
