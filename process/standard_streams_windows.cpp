// Closed standard streams on Windows: each is opened on the NUL device.
#include "standard_streams.h"

#include <cstdio>
#include <io.h>

namespace process {

void guardStandardStreams() {
  // A console program started without a stream has no valid descriptor there;
  // the C runtime's own stream then reads as end of input or swallows output.
  if (_fileno(stdin) < 0 || _get_osfhandle(0) == -1) std::freopen("NUL", "r", stdin);
  if (_fileno(stdout) < 0 || _get_osfhandle(1) == -1) std::freopen("NUL", "w", stdout);
  if (_fileno(stderr) < 0 || _get_osfhandle(2) == -1) std::freopen("NUL", "w", stderr);
}

}  // namespace process
