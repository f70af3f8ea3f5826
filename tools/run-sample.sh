#!/usr/bin/env bash
# Sets up, builds the command line and the window and runs the main job: converts a sample
# PDF to plain text (default: tests/data/sample.pdf; pass another path to use that file) into
# build/release/sample-output/, then shows the text.
set -euo pipefail
# The PDF's path is taken from the folder the script was started in, before it changes folders.
pdf="${1:-}"
if [ -n "$pdf" ]; then
  pdf="$(realpath -m -- "$pdf")"
fi
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRA_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target quendra quendra-desktop
pdf="${pdf:-tests/data/sample.pdf}"
out=build/release/sample-output
mkdir -p "$out"
title="$(basename "$pdf")"
title="${title%.*}"
rm -f "$out/$title.txt"
build/release/app/quendra --to text --output-dir "$out" -- "$pdf"
# The text file is big-endian UTF-16 opened by the byte-order mark FE FF.
/usr/bin/python3 - "$out/$title.txt" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
print("---- " + sys.argv[1])
sys.stdout.write(data.decode("utf-16-be").replace("\ufeff", ""))
PY
