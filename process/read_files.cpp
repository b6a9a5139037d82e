// The names of the files this process reads.
#include "read_files.h"

namespace process {
namespace {

constexpr int MAX_READ_FILES = 4;
const char* names[MAX_READ_FILES] = {};
int count = 0;

}  // namespace

void declareReadFile(const char* path) {
  if (count < MAX_READ_FILES) names[count++] = path;
}

int readFileCount() { return count; }

const char* readFile(int index) { return index >= 0 && index < count ? names[index] : nullptr; }

}  // namespace process
