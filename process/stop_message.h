// How both programs say that they stop without doing their work: the reason,
// then "Program terminated.", set off by blank lines.
#pragma once

#include <cstdio>

namespace process {

// Writes "\n\n<why>. Program terminated.\n\n" to out, or without a reason (why
// null) "\n\nProgram terminated.\n\n".
void sayTerminated(std::FILE* out, const char* why = nullptr);

}  // namespace process
