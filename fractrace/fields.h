// Reading one named number from the operator or the calibration file, with
// the refusal message when the word there is no usable value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace fractrace {

// Where a field's words come from, as its refusals name it.
struct FieldSource {
  std::FILE* in;
  const char* name;     // the source when it cannot be read: "stepcfg2.txt"
  const char* missing;  // the problem when input ends before the field
};

// The next word of the source as a 32-bit integer. Otherwise prints the refusal
// for `field` to out ("<field> <missing>" when input has ended, "<name> could
// not be read" on a read error) and returns nothing.
std::optional<int32_t> readIntegerField(const FieldSource& source, std::FILE* out,
                                        const char* field);

// The same for a real number (an overflowing one reads as an infinity).
std::optional<double> readRealField(const FieldSource& source, std::FILE* out, const char* field);

}  // namespace fractrace
