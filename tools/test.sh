#!/usr/bin/env bash
# Sets up, checks the includes against the layer table, builds the sanitizer build and runs
# every test (the fuzz targets' seeds included) but those that check what the outputs show,
# which run against the Release build; then builds the threaded units' tests with
# ThreadSanitizer and runs them; with FUZZ_SECONDS=N it then runs each fuzz target N seconds
# (tools/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

# Every include must respect the layer table (tools/layers.txt) before anything is built.
python3 tools/check_layers.py

jobs=$(nproc)
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Sanitize >/dev/null
cmake --build build/sanitize -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/sanitize -j "$jobs" -LE outputs --output-on-failure

# Tests of what the outputs show (label "outputs", see tests/CMakeLists.txt: real readers, MuPDF's
# renderings) read what the program writes, not how it uses memory: they run against the
# Release build, of which only their programs and the libraries those need are built.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRA_BUILD_TESTS=ON >/dev/null
cmake --build build/release -j "$jobs" --target output_tests
ctest --test-dir build/release -j "$jobs" -L outputs --no-tests=error --output-on-failure

# Pictures of the desktop window on a virtual X screen: each must exist and show more than one
# colour.
shots=$(mktemp -d)
bash tools/screenshots.sh "$shots" build/sanitize
if [ -d ../shared/corpus/generated ]; then
  /usr/bin/python3 - "$shots" <<'PY'
import sys
from PIL import Image
names = ['01-empty-window', '02-lock-states', '03-excel-layout', '04-image-options',
         '05-password-sheet', '06-range-sheet', '07-running-conversion',
         '08-finished-with-cancel', '09-failed-row-tooltip', '10-controls-during-run']
bad = []
for name in names:
    try:
        colours = Image.open('%s/%s.png' % (sys.argv[1], name)).convert('RGB').getcolors(2)
    except OSError as error:
        bad.append('%s: %s' % (name, error))
        continue
    if colours is not None and len(colours) < 2:
        bad.append('%s: one colour' % name)
if bad:
    sys.exit('screenshots: ' + '; '.join(bad))
PY
fi
rm -rf "$shots"

# ThreadSanitizer: only the test programs listed in QUENDRA_THREAD_TESTS (tests/CMakeLists.txt)
# and the libraries they need are built; their tests carry the label "thread".
cmake -S . -B build/thread -G Ninja -DCMAKE_BUILD_TYPE=Thread >/dev/null
cmake --build build/thread -j "$jobs" --target thread_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/thread -j "$jobs" -L thread --no-tests=error --output-on-failure

# Fuzzing is a separate stage (tools/fuzz.sh builds every target again with clang): it runs
# here only when FUZZ_SECONDS names the seconds per target. The seeds are replayed by ctest
# above either way.
if [ "${FUZZ_SECONDS:-0}" -gt 0 ]; then
  bash tools/fuzz.sh "$FUZZ_SECONDS"
fi
