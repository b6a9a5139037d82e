// One reader for every numeric field, so all of them are refused alike.
#include "fields.h"

#include <string_view>

#include "refusal.h"
#include "words.h"

namespace fractrace {
namespace {

template <typename T, typename Parse>
std::optional<T> readField(const FieldSource& source, std::FILE* out, const char* field,
                           Parse parse, const char* notANumber) {
  // One character more than a number may have, to see a word go past the bound.
  char text[MAX_NUMBER_WORD + 1];
  const Word word = readWord(source.in, text);
  switch (word.end) {
    case WordEnd::word: break;
    case WordEnd::endOfInput: refuse(out, field, source.missing); return std::nullopt;
    case WordEnd::readError: refuseUnreadable(out, source.name, word.error); return std::nullopt;
  }
  // No number is written that long; its start alone could pass for one.
  if (!word.whole) {
    refuse(out, field, notANumber);
    return std::nullopt;
  }
  const Parsed<T> parsed = parse(std::string_view(text, word.kept));
  switch (parsed.status) {
    case NumberStatus::ok: return parsed.value;
    case NumberStatus::notANumber: refuse(out, field, notANumber); break;
    case NumberStatus::outOfRange: refuse(out, field, "out of range"); break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int32_t> readIntegerField(const FieldSource& source, std::FILE* out,
                                        const char* field) {
  return readField<int32_t>(source, out, field, parseInt32, "not a whole number");
}

std::optional<double> readRealField(const FieldSource& source, std::FILE* out, const char* field) {
  return readField<double>(source, out, field, parseReal, "not a number");
}

}  // namespace fractrace
