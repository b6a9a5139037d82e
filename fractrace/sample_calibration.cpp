// Where a sample calibration is, found from the program's own place: an
// installed program has it in the install tree's doc folder, a program built
// by a preset has the source tree's examples/ three folders up.
#include "sample_calibration.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "executable_path.h"

namespace fractrace {
namespace {

namespace fs = std::filesystem;

// From the folder of the program: PREFIX/bin as the install rules lay it out,
// SOURCE/build/PRESET/bin for a preset's build, and the Windows zip's flat folder.
constexpr const char* SAMPLE_PLACES[] = {
    "../share/doc/fractrace-jogpad/stepcfg2.txt",
    "../../../examples/stepcfg2.txt",
    "stepcfg2.txt",
};

std::string foundSample() {
  const fs::path program = process::executablePath();
  if (program.empty()) return {};
  for (const char* place : SAMPLE_PLACES) {
    const fs::path sample = (program.parent_path() / place).lexically_normal();
    std::error_code error;
    if (fs::is_regular_file(sample, error)) return sample.string();
  }
  return {};
}

}  // namespace

void tellWhereSampleCalibrationIs(std::FILE* out, const char* fileName) {
  std::error_code error;
  const fs::path folder = fs::current_path(error);
  const std::string looked = error ? std::string("the current folder") : folder.string();
  const std::string sample = foundSample();
  std::fprintf(out, "Looked for %s in %s; a sample calibration is %s.\n", fileName, looked.c_str(),
               sample.empty() ? "examples/stepcfg2.txt in the source tree" : sample.c_str());
}

}  // namespace fractrace
