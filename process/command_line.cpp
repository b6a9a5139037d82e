// --help and --version: checked before the board is powered up, so asking a
// program what it does never switches the machine's run lines on.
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
  return false;
}

}  // namespace process
