// The process's standard streams, made safe before anything else opens a file.
#pragma once

namespace process {

// Opens the null device on each of descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later can become its input or its console.
// Call first thing in main.
void guardStandardStreams();

}  // namespace process
