// Reading the operator's answers and the calibration file word by word, and
// turning a word into a number only when the whole word is one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

namespace fractrace {

// How the reading of a word ended.
enum class WordEnd {
  word,        // a word was read (the end of input may follow it directly)
  endOfInput,  // only whitespace was left
  readError,   // the input failed before the word was complete
};

struct Word {
  WordEnd end;
  std::size_t kept;  // characters of the word stored in the caller's buffer
  bool whole;        // false when the buffer filled up before the word was seen to end
  int error;         // errno of a read error, 0 if none was given
};

// Skips whitespace (line ends included) and reads the next word into keep, which
// must not be empty. Reading stops at the word's end or as soon as keep is full,
// leaving the rest of a longer word unread, so no word holds the reader however
// long it is.
Word readWord(std::FILE* in, std::span<char> keep);

// A longer number word is refused as soon as its 101st character is read. A
// 32-bit integer needs at most 11 characters and any double 24 (17 significant
// digits, sign, point and exponent); 100 leaves room for padding zeros while the
// word stays a small buffer on the stack.
inline constexpr std::size_t MAX_NUMBER_WORD = 100;

enum class NumberStatus { ok, notANumber, outOfRange };

template <typename T>
struct Parsed {
  NumberStatus status;
  T value;
};

// A whole word as a 32-bit decimal integer: optional sign, then digits only.
Parsed<int32_t> parseInt32(std::string_view word);

// A whole word as a decimal real with a decimal point, whatever the locale:
// optional sign, digits with an optional fraction, optional exponent. A value
// beyond the double range reads as an infinity, as the C library would read it.
Parsed<double> parseReal(std::string_view word);

}  // namespace fractrace
