// Which words count as numbers, and what they read as.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "failing_stream.h"
#include "fields.h"
#include "words.h"

namespace {

using fractrace::NumberStatus;

// A word, what it reads as, and its value where it is a number.
template <typename Value>
struct NumberCase {
  const char* word;
  NumberStatus status;
  Value value;
};

template <typename Value, std::size_t N>
void expectNumbers(fractrace::Parsed<Value> (*parse)(std::string_view),
                   const NumberCase<Value> (&cases)[N]) {
  for (const NumberCase<Value>& c : cases) {
    const auto parsed = parse(c.word);
    EXPECT_EQ(parsed.status, c.status) << '"' << c.word << '"';
    if (c.status == NumberStatus::ok) {
      EXPECT_EQ(parsed.value, c.value) << c.word;
    }
  }
}

TEST(ParseInt32, WholeWordsOfDecimalDigitsWithinThirtyTwoBits) {
  const NumberCase<int32_t> cases[] = {
      {"5", NumberStatus::ok, 5},
      {"+5", NumberStatus::ok, 5},
      {"-5", NumberStatus::ok, -5},
      {"007", NumberStatus::ok, 7},
      {"2147483647", NumberStatus::ok, INT32_MAX},
      {"-2147483648", NumberStatus::ok, INT32_MIN},
      {"2147483648", NumberStatus::outOfRange, 0},
      {"-2147483649", NumberStatus::outOfRange, 0},
      {"99999999999999999999", NumberStatus::outOfRange, 0},
      {"5abc", NumberStatus::notANumber, 0},
      {"5.0", NumberStatus::notANumber, 0},
      {"1e3", NumberStatus::notANumber, 0},
      {"0x10", NumberStatus::notANumber, 0},
      {"+-5", NumberStatus::notANumber, 0},
      {"+", NumberStatus::notANumber, 0},
      {"-", NumberStatus::notANumber, 0},
      {"", NumberStatus::notANumber, 0},
  };
  expectNumbers(fractrace::parseInt32, cases);
}

// A table of the same shape as ParseInt32's, of other facts.
TEST(ParseReal, DecimalWordsWithAPointWhateverTheLocale) {
  const NumberCase<double> cases[] = {
      {"0.75", NumberStatus::ok, 0.75},        {"+0.75", NumberStatus::ok, 0.75},
      {"-0.75", NumberStatus::ok, -0.75},      {".5", NumberStatus::ok, 0.5},
      {"5.", NumberStatus::ok, 5.0},           {"2", NumberStatus::ok, 2.0},
      {"1e3", NumberStatus::ok, 1000.0},       {"1.5E-2", NumberStatus::ok, 0.015},
      {"1e999", NumberStatus::ok, HUGE_VAL},   {"-1e999", NumberStatus::ok, -HUGE_VAL},
      {"1e-999", NumberStatus::ok, 0.0},       {"0,75", NumberStatus::notANumber, 0},
      {"0.75mm", NumberStatus::notANumber, 0}, {"inf", NumberStatus::notANumber, 0},
      {"nan", NumberStatus::notANumber, 0},    {"0x1p3", NumberStatus::notANumber, 0},
      {".", NumberStatus::notANumber, 0},      {"1e", NumberStatus::notANumber, 0},
      {"e5", NumberStatus::notANumber, 0},     {"--1", NumberStatus::notANumber, 0},
  };
  expectNumbers(fractrace::parseReal, cases);
}

// One read: what it ended in, the part of the word kept, and whether that is all of it.
struct Read {
  fractrace::WordEnd end;
  std::string kept;
  bool whole;
};

Read readInto(std::FILE* in, std::size_t capacity) {
  std::string buffer(capacity, '\0');
  const fractrace::Word word = fractrace::readWord(in, buffer);
  return {word.end, buffer.substr(0, word.kept), word.whole};
}

void expectReads(std::FILE* in, std::size_t capacity, const std::vector<Read>& reads) {
  for (const Read& expected : reads) {
    const Read got = readInto(in, capacity);
    EXPECT_EQ(got.end, expected.end) << expected.kept;
    EXPECT_EQ(got.kept, expected.kept);
    EXPECT_EQ(got.whole, expected.whole) << expected.kept;
  }
}

using fractrace::WordEnd;

TEST(ReadWord, SplitsOnWhitespaceAndStopsAtAFullBuffer) {
  std::string text = " \t\r\n12\r\n0.75\v\fabc abcd abcdefghi last";
  std::FILE* in = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(in, nullptr);
  expectReads(in, 4,
              {{WordEnd::word, "12", true},
               {WordEnd::word, "0.75", false},  // a full buffer: the word's end is not seen
               {WordEnd::word, "abc", true},
               {WordEnd::word, "abcd", false},
               {WordEnd::word, "abcd", false},
               {WordEnd::word, "efgh", false},  // the next read goes on where the last stopped
               {WordEnd::word, "i", true},
               {WordEnd::word, "last", false},
               {WordEnd::endOfInput, "", true},
               {WordEnd::endOfInput, "", true}});
  std::fclose(in);
}

TEST(ReadWord, AReadErrorIsNotTheEndOfInputAndCutsNoWordShort) {
  std::FILE* in = test_support::openFailingStream("12 34", EIO);
  ASSERT_NE(in, nullptr);
  expectReads(in, 8, {{WordEnd::word, "12", true}});
  // "34" is followed by a failure, not by the end: it may have been "345".
  std::string buffer(8, '\0');
  const fractrace::Word cut = fractrace::readWord(in, buffer);
  EXPECT_EQ(cut.end, WordEnd::readError);
  EXPECT_EQ(cut.error, EIO);
  std::fclose(in);
}

// A number field over a word of `length` digits that input never ends: a read
// error follows the last digit.
std::string numberFieldThenFailure(std::size_t length) {
  const std::string digits(length, '1');
  std::FILE* in = test_support::openFailingStream(digits, EIO);
  char* console = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&console, &size);
  const auto value = fractrace::readRealField({in, "Standard input", "missing"}, out, "c");
  std::fclose(out);
  std::fclose(in);
  std::string text(console, size);
  std::free(console);
  EXPECT_FALSE(value.has_value());
  return text;
}

TEST(NumberField, AWordPastTheBoundIsRefusedWithoutReadingOn) {
  const std::string unreadable = "\n\nStandard input could not be read (" +
                                 std::string(std::strerror(EIO)) + "). Program terminated.\n\n";
  // Up to the bound the word's end must be seen, and the failure is met first.
  EXPECT_EQ(numberFieldThenFailure(fractrace::MAX_NUMBER_WORD), unreadable);
  // One character past it the word is refused, and what follows is never read.
  EXPECT_EQ(numberFieldThenFailure(fractrace::MAX_NUMBER_WORD + 1),
            "\n\nc not a number. Program terminated.\n\n");
}

TEST(NumberField, AWordOfTheBoundsLengthIsANumber) {
  std::string text = std::string(fractrace::MAX_NUMBER_WORD - 4, '0') + "0.75 next";
  std::FILE* in = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(in, nullptr);
  const auto value = fractrace::readRealField({in, "Standard input", "missing"}, stderr, "c");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, 0.75);
  std::fclose(in);
}

}  // namespace
