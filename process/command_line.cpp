// --help and --version: checked before the board is powered up, so asking a
// program what it does never switches the machine's run lines on. Any other
// argument is named as ignored, so that answers typed after the program's name
// do not leave the operator waiting at a prompt without a word.
#include "command_line.h"

#include <cstdio>
#include <string_view>

#include "project_version.h"

namespace process {
namespace {

// The end of every program's --help: the options answered here.
constexpr const char* OPTIONS = R"(Options (any argument; the board is not touched):
  -h, --help     show this text and exit
      --version  show the version and exit
Every other argument is ignored.
)";

// An argument as typed, but a control character as \xNN, so that no argument
// can move the cursor or switch the terminal's mode.
void putArgument(const char* argument) {
  std::fputc('\'', stderr);
  for (const char* p = argument; *p != '\0'; ++p) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (byte < 0x20 || byte == 0x7f) {
      std::fprintf(stderr, "\\x%02x", byte);
    } else {
      std::fputc(byte, stderr);
    }
  }
  std::fputc('\'', stderr);
}

void tellIgnored(int argc, const char* const argv[], const char* name) {
  std::fprintf(stderr, "%s takes no arguments; ignoring", name);
  for (int i = 1; i < argc; ++i) {
    std::fputc(' ', stderr);
    putArgument(argv[i]);
  }
  std::fputs("; see --help.\n", stderr);
}

}  // namespace

bool answerHelpOrVersion(int argc, const char* const argv[], const About& about) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(about.usage, stdout);
      std::fputs(OPTIONS, stdout);
      return true;
    }
    if (argument == "--version") {
      std::printf("%s %s\n", about.name, PROJECT_VERSION);
      return true;
    }
  }
  if (argc > 1) tellIgnored(argc, argv, about.name);
  return false;
}

}  // namespace process
