#!/usr/bin/env bash
# Open-ended fuzzing of the plotter's inputs, for a given time and from a new
# random seed each run, starting from every stored input. Unlike the fixed run of
# the fuzz preset's test step, it looks for what nobody has found yet.
#
#   tests/fuzz/fuzz_open.sh SECONDS   builds the fuzz preset and fuzzes that long
#   tests/fuzz/fuzz_open.sh merge     adds to tests/fuzz/corpus the inputs found so
#                                     far that reach code the stored ones do not
#
# What it finds stays in build/fuzz/open/: new inputs in corpus/, failing ones as
# crash-*, leak-*, timeout-*, oom-*. A failing input goes into tests/fuzz/corpus,
# under a name that says what it is, together with its fix.
set -euo pipefail
cd "$(dirname "$0")/../.."

work=build/fuzz/open
fuzzer=build/fuzz/bin/fuzz_plotter_inputs

case "${1:-}" in
  merge)
    "$fuzzer" -merge=1 tests/fuzz/corpus "$work/corpus"
    exit
    ;;
  '' | *[!0-9]*)
    echo "usage: $0 SECONDS | merge" >&2
    exit 2
    ;;
esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_plotter_inputs
mkdir -p "$work/corpus"
status=0
"$fuzzer" -max_total_time="$1" -timeout=60 -rss_limit_mb=2048 -max_len=512 \
  -print_final_stats=1 -dict=tests/fuzz/plotter.dict -artifact_prefix="$work/" \
  "$work/corpus" tests/fuzz/corpus || status=$?
found=$(find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' \
  -o -name 'timeout-*' -o -name 'oom-*' \))
if [ -n "$found" ]; then
  echo "Failing inputs:"
  echo "$found"
else
  echo "No failing input in $work."
fi
exit "$status"
