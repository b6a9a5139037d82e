// BOARD_FAST read as a yes or a no, so that "no" or "false" never means fast.
#include "fast_waits.h"

#include <cstdio>

namespace board::sim {
namespace {

// ASCII only: the words are English whatever the locale says.
char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool sameWord(const char* value, const char* word) {
  while (*value != '\0' && lower(*value) == *word) {
    ++value;
    ++word;
  }
  return *value == '\0' && *word == '\0';
}

bool isOneOf(const char* value, const char* const (&words)[4]) {
  for (const char* word : words) {
    if (sameWord(value, word)) return true;
  }
  return false;
}

constexpr const char* YES_WORDS[] = {"1", "yes", "true", "on"};
constexpr const char* NO_WORDS[] = {"0", "no", "false", "off"};

}  // namespace

bool fastWaits(const char* value) {
  if (value == nullptr || *value == '\0' || isOneOf(value, NO_WORDS)) return false;
  if (isOneOf(value, YES_WORDS)) return true;
  // A word not understood gets what no word gets, and is said.
  std::fprintf(stderr,
               "BOARD_FAST=%s is neither a yes (1, yes, true, on) nor a no (0, no, false, off); "
               "the waits are slept.\n",
               value);
  return false;
}

}  // namespace board::sim
