// The one-line messages with which the plotter stops before any motion.
#pragma once

#include <cstdio>

namespace fractrace {

// Prints "\n\n<subject> <problem>. Program terminated.\n" and one more line end.
void refuse(std::FILE* out, const char* subject, const char* problem);

// The refusal for an input that failed to read: "<source> could not be read
// (<strerror of error>)".
void refuseUnreadable(std::FILE* out, const char* source, int error);

}  // namespace fractrace
