// The closing words of a program that stops without doing its work.
#include "stop_message.h"

namespace process {

void sayTerminated(std::FILE* out, const char* why) {
  if (why == nullptr) {
    std::fputs("\n\nProgram terminated.\n\n", out);
  } else {
    std::fprintf(out, "\n\n%s. Program terminated.\n\n", why);
  }
}

}  // namespace process
