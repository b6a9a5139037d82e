// What calibration files are accepted, what they read as, and how bad ones are refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calibration.h"
#include "failing_stream.h"

namespace {

// The optional result together with everything readCalibration wrote to its console stream.
struct Outcome {
  std::optional<fractrace::Calibration> calibration;
  std::string console;
};

// content is taken by value so that its buffer is writable for fmemopen and lives through the
// read. The memory stream's text and size are only final after fclose, which is why out is closed
// before the text is copied and freed.
Outcome read(std::string content) {
  std::FILE* file = fmemopen(content.data(), content.size(), "r");
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  Outcome outcome{fractrace::readCalibration(file, out), ""};
  std::fclose(out);
  outcome.console.assign(text, size);
  std::free(text);
  std::fclose(file);
  return outcome;
}

// The UTF-8 byte order mark, which a file may begin with.
const std::string BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// A number word as long as any that is read: 1 with 98 zeros after the point.
const std::string LONGEST_ONE = "1." + std::string(98, '0');

// Each file holds, in reading order, the values read as stepsx, mmx, dirx, stepsy, mmy and diry.
// They must read the same across plain spaces, CRLF line ends, a leading byte order mark, blank
// lines and tabs, plus signs, an exponent, a number word of the longest accepted length, and any
// text after the sixth number.
TEST(Calibration, SixNumbersWhateverTheLayout) {
  const std::string files[] = {
      "200 1.0 1\n333 2.0 0\n",
      "200 1.0 1 333 2.0 0",
      "200 1.0 1\r\n333 2.0 0\r\n",
      BYTE_ORDER_MARK + "200 1.0 1\r\n333 2.0 0\r\n",
      "  200\n\n1\n1\t333 2 0 and anything after the sixth number\n",
      "+200 1.0 +1 333 2e0 0",
      "200 " + LONGEST_ONE + " 1 333 2.0 0",
  };
  for (const std::string& content : files) {
    const Outcome o = read(content);
    // This stops at the first file that is not accepted, showing its content and what was printed.
    ASSERT_TRUE(o.calibration) << content << " -> " << o.console;
    EXPECT_EQ(o.console, "");
    EXPECT_EQ(o.calibration->x.steps, 200);
    EXPECT_EQ(o.calibration->x.mm, 1.0);
    EXPECT_EQ(o.calibration->x.dir, 1);
    EXPECT_EQ(o.calibration->y.steps, 333);
    EXPECT_EQ(o.calibration->y.mm, 2.0);
    EXPECT_EQ(o.calibration->y.dir, 0);
  }
}

// A step count of 0 gives 0 steps per mm, and two negatives give a positive scale: -200 / -1.5 is
// 133.33…
TEST(Calibration, ZeroAndNegativeStepsAreAccepted) {
  const Outcome o = read("0 1.0 0 -200 -1.5 1");
  ASSERT_TRUE(o.calibration) << o.console;
  EXPECT_EQ(fractrace::stepsPerMm(o.calibration->x), 0.0);
  EXPECT_DOUBLE_EQ(fractrace::stepsPerMm(o.calibration->y), 200.0 / 1.5);
}

// Only the first fault in reading order is reported. For example, "200 1.0 2 200 1.0 2" names dirx
// but not diry. 4294967496 is 2^32 + 200, which cut to 32 bits would pass as 200. mmy of 1e-310 is
// finite and not 0, but 200 / 1e-310 is about 2e312, beyond a double. A partial byte order mark is
// not skipped and spoils stepsx.
TEST(Calibration, BadFilesAreRefusedWithOneMessage) {
  struct Case {
    std::string content;
    const char* message;
  };
  const Case cases[] = {
      {"200 1.0 2 200 1.0 1", "dirx not 0 or 1"},
      {"200 1.0 -1 200 1.0 1", "dirx not 0 or 1"},
      {"200 1.0 2 200 1.0 2", "dirx not 0 or 1"},
      {"200 1.0 1 200 1.0 3", "diry not 0 or 1"},
      {"", "stepsx missing in stepcfg2.txt"},
      {"\xEF\xBB\xBF", "stepsx missing in stepcfg2.txt"},
      {"200 1.0 1 200 1.0", "diry missing in stepcfg2.txt"},
      {"200 1.0 1\n200\n", "mmy missing in stepcfg2.txt"},
      {"200 1,0 1 200 1.0 1", "mmx not a number"},
      {"200.5 1.0 1 200 1.0 1", "stepsx not a whole number"},
      {"200 1.0 1 abc 1.0 1", "stepsy not a whole number"},
      {BYTE_ORDER_MARK.substr(0, 1) + "200 1.0 1 200 1.0 1", "stepsx not a whole number"},
      {BYTE_ORDER_MARK.substr(0, 2) + "200 1.0 1 200 1.0 1", "stepsx not a whole number"},
      {"4294967496 1.0 1 200 1.0 1", "stepsx out of range"},
      {"200 1.0 4294967297 200 1.0 1", "dirx out of range"},
      {"200 0 1 200 1.0 1", "mmx is 0"},
      {"200 1.0 1 200 -0.0 1", "mmy is 0"},
      {"200 1e999 1 200 1.0 1", "mmx not a finite number"},
      {"200 1.0 1 200 1e-310 1", "stepsy/mmy not a finite number of steps per mm"},
      // One character past the longest word read: its start alone would pass.
      {"200 " + LONGEST_ONE + "0 1 200 1.0 1", "mmx not a number"},
      {std::string(101, '0') + "200 1.0 1 200 1.0 1", "stepsx not a whole number"},
      {"200 1.0 1 200 1.0 " + std::string(200000, '1'), "diry not a whole number"},
  };
  for (const Case& c : cases) {
    const Outcome o = read(c.content);
    // The content is cut to 60 characters because one case holds 200000 digits.
    EXPECT_FALSE(o.calibration) << c.content.substr(0, 60);
    EXPECT_EQ(o.console, std::string("\n\n") + c.message + ". Program terminated.\n\n")
        << c.content.substr(0, 60);
  }
}

// openFailingStream gives these bytes and then fails with EIO. The read error has to be named with
// strerror(EIO) rather than taken as the end of input, which would report mmy as missing.
TEST(Calibration, ReadErrorIsSaidAsSuchNotAsAMissingNumber) {
  // The file fails in the middle of mmy: its "1." may have been "1.5".
  std::FILE* file = test_support::openFailingStream("200 1.0 1 200 1.", EIO);
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  EXPECT_FALSE(fractrace::readCalibration(file, out));
  std::fclose(out);
  EXPECT_EQ(std::string(text, size), "\n\nstepcfg2.txt could not be read (" +
                                         std::string(std::strerror(EIO)) +
                                         "). Program terminated.\n\n");
  std::free(text);
  std::fclose(file);
}

}  // namespace
