// The orderly end of a program: whatever it still holds for files and the
// console is written out and checked, and a loss turns the exit status into 1.
#pragma once

namespace process {

// Completes one of the process's outputs; false when some of it was lost, which
// the finisher has already said on standard error.
using Finisher = bool (*)();

// Adds a finisher (at most four), run by finishProcess in the order added.
void atFinish(Finisher finisher);

// Runs the finishers, then writes out the console text. Returns status, or 1
// when anything was lost. Every orderly end of main returns through this.
int finishProcess(int status);

}  // namespace process
