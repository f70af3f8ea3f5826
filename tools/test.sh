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

# The fuzz stage builds every target again with clang: on a slow machine it is left out once
# the tests have taken FUZZ_SKIP_AFTER_MINUTES (default 30), so the whole run stays within an
# hour. The seeds are replayed by ctest above either way.
if [ -z "${FUZZ_SECONDS:-}" ] && [ "$SECONDS" -gt $(( ${FUZZ_SKIP_AFTER_MINUTES:-30} * 60 )) ]; then
  echo "test.sh: fuzzing skipped, the build and tests took $(( SECONDS / 60 )) minutes" \
       "(run tools/fuzz.sh on its own)"
  exit 0
fi
bash tools/fuzz.sh ${FUZZ_SECONDS:+"$FUZZ_SECONDS"}
