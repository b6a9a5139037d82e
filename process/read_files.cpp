// The names of the files this process reads.
#include "read_files.h"

namespace process {
namespace {

constexpr int kMaxReadFiles = 4;
const char* names[kMaxReadFiles] = {};
int count = 0;

}  // namespace

void declareReadFile(const char* path) {
  if (count < kMaxReadFiles) names[count++] = path;
}

int readFileCount() { return count; }

const char* readFile(int index) { return index >= 0 && index < count ? names[index] : nullptr; }

}  // namespace process
