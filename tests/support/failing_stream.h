// A test stream that yields some text and then fails the way a disk or a
// device does: every further read is an error, not the end of the input.
#pragma once

#include <cstdio>
#include <string>

namespace test_support {

// Opens a read stream over `text` whose reads after it fail with `error`;
// close it with fclose.
std::FILE* openFailingStream(std::string text, int error);

}  // namespace test_support
