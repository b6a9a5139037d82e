// The process's standard streams, made safe before anything else opens a file.
#pragma once

#include <cstdio>

namespace process {

// Opens the null device on each of descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later can become its input or its console,
// and ignores the signal of a file-size limit (where there is one), so that a
// write past the limit, to the console or a record, fails with "File too large"
// and is said like any other failed write. Call first thing in main.
void guardStandardStreams();

// Whether standard descriptor fd (0, 1 or 2) was closed when the guard ran:
// text written there since went nowhere.
bool closedAtStart(int fd);

// Why writing standard output fails now, asked of its descriptor: for when
// the C library has dropped the text whose write failed, and the error with it
// (a terminal that hung up under nohup fails line by line during the run).
// 0 when it cannot be told.
int standardOutputError();

// Waits, as a blocking read would, until a stream whose read found nothing yet
// (EAGAIN: a standard input left non-blocking by whoever started us) has
// something to read, an end or an error. False where there is no such wait.
bool waitForInput(std::FILE* stream);

}  // namespace process
