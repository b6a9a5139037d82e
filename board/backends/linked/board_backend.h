// Backends whose operations are plain functions in a library linked beside the
// code above (the real board's library binding, the tests' recording and
// do-nothing boards): nothing of theirs is inline.
#pragma once
