// The go-ahead: which typed words start the run, which decline it, and that a
// failed read never counts as a yes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogue.h"
#include "failing_stream.h"

namespace {

using fractrace::Answer;

constexpr fractrace::Calibration SAMPLE{{200, 1.0, 1}, {200, 1.0, 1}};
constexpr const char* CONFIRM = "\nStart milling or plotting (Y/n return)? ";

struct Outcome {
  Answer answer;
  std::string console;
};

// typed, then a read error when failing, otherwise the end of input.
Outcome answer(const std::string& typed, bool failing) {
  std::string text = typed;
  std::FILE* in = failing ? test_support::openFailingStream(typed, EIO)
                          : fmemopen(text.data(), text.size(), "r");
  char* console = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&console, &size);
  const Answer result = fractrace::holdDialogue(in, out, SAMPLE).answer;
  std::fclose(out);
  Outcome outcome{result, std::string(console, size)};
  std::free(console);
  std::fclose(in);
  return outcome;
}

TEST(Confirmation, TheFirstCharacterDecidesAndOnlyYIsAGoAhead) {
  const std::string declined = std::string(CONFIRM) + "\n\nProgram terminated.\n\n";
  const std::string unreadable = std::string(CONFIRM) + "\n\nStandard input could not be read (" +
                                 std::strerror(EIO) + "). Program terminated.\n\n";
  struct Case {
    std::string typed;
    bool failing;
    Answer answer;
    std::string consoleEnd;
  };
  const Case cases[] = {
      {"-3 0.75 0 Y", false, Answer::accepted, CONFIRM},
      {"-3 0.75 0 " + std::string(1 << 20, 'Y') + "\n", false, Answer::accepted, CONFIRM},
      {"-3 0.75 0 y\n", false, Answer::declined, declined},
      {"-3 0.75 0 \n", false, Answer::declined, declined},
      // The first character decides: what follows it is never read, failing or not.
      {"-3 0.75 0 Yes", true, Answer::accepted, CONFIRM},
      {"-3 0.75 0 nope", true, Answer::declined, declined},
      // A failure before any character is no answer at all.
      {"-3 0.75 0 ", true, Answer::refused, unreadable},
  };
  for (const Case& c : cases) {
    const Outcome o = answer(c.typed, c.failing);
    const std::string shown = c.typed.substr(0, 16);
    EXPECT_EQ(o.answer, c.answer) << shown;
    ASSERT_GE(o.console.size(), c.consoleEnd.size()) << shown;
    EXPECT_EQ(o.console.substr(o.console.size() - c.consoleEnd.size()), c.consoleEnd) << shown;
  }
}

}  // namespace
