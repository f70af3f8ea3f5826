#!/usr/bin/env bash
# Sets up, builds the program and runs its main job on a sample PDF
# (default: tests/data/sample.pdf; pass another path to use that file).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRA_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target quendra
build/release/app/quendra "${1:-tests/data/sample.pdf}"
