// The scratch file in which the plot of a target written directly is made
// before it is copied there: a file without a name, or one the system removes
// with its last handle, so that no end of the process leaves it behind. One
// implementation file per platform.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace board::sim {

// Opens a new, empty scratch file for reading and writing; its descriptor, or
// -1 with errno set when there is none to be had.
int openScratchFile();

// Reads up to size bytes at offset at of the scratch file open on fd (where its
// file offset is left is the platform's): the count read, 0 at its end, or -1
// with errno.
ssize_t readScratch(int fd, char* data, std::size_t size, off_t at);

}  // namespace board::sim
