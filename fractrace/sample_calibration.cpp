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

// The sample's folder from the folder of the program: PREFIX/bin as the install
// rules lay it out, SOURCE/build/PRESET/bin for a preset's build, the
// Windows zip's flat folder, and its preview/ folder below that.
constexpr const char* SAMPLE_FOLDERS[] = {
    "../share/doc/fractrace-jogpad",
    "../../../examples",
    ".",
    "..",
};

std::string foundSample(const char* fileName) {
  const fs::path program = process::executablePath();
  if (program.empty()) return {};
  for (const char* folder : SAMPLE_FOLDERS) {
    const fs::path sample = (program.parent_path() / folder / fileName).lexically_normal();
    std::error_code error;
    if (fs::is_regular_file(sample, error)) return sample.string();
  }
  return {};
}

std::string currentFolder() {
  std::error_code error;
  const fs::path folder = fs::current_path(error);
  return error ? std::string("the current folder") : folder.string();
}

}  // namespace

void tellWhereSampleCalibrationIs(std::FILE* out, const char* fileName) {
  const std::string looked = currentFolder();
  const std::string sample = foundSample(fileName);
  const std::string shown =
      sample.empty() ? std::string("examples/") + fileName + " in the source tree" : sample;
  std::fprintf(out, "Looked for %s in %s; a sample calibration is %s.\n", fileName, looked.c_str(),
               shown.c_str());
}

void tellCalibrationCannotBeRead(std::FILE* out, const char* fileName, const char* reason) {
  std::fprintf(out, "%s in %s cannot be read: %s\n", fileName, currentFolder().c_str(), reason);
}

}  // namespace fractrace
