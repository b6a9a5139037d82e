// POSIX systems other than Linux: the portable ending signals are all there
// is (what SIGIO and the like do by default differs between them).
#include "platform_signals.h"

namespace process {

int platformEndingSignals(int*, int) { return 0; }

}  // namespace process
