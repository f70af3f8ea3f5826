#!/usr/bin/env bash
# Sets up, builds the sanitizer build and runs every test, then runs the fuzz targets briefly on
# their seed corpora (tools/fuzz.sh: about five minutes in all; FUZZ_SECONDS sets the seconds
# per target, FUZZ_SECONDS=0 skips the fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

jobs=$(nproc)
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Sanitize >/dev/null
cmake --build build/sanitize -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/sanitize -j "$jobs" --output-on-failure

bash tools/fuzz.sh ${FUZZ_SECONDS:+"$FUZZ_SECONDS"}
