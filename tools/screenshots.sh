#!/usr/bin/env bash
# Pictures of the desktop window: runs the real window on a virtual X screen (xvfb-run, Qt's
# xcb platform), driven by tests/desktop/screenshots.cpp, and saves the whole screen as PNG
# files in DIR: the empty window, rows in the lock states (an AES row among them), the Excel
# layout, the image options, both sheets, a running conversion, the finished list with a
# "cancel", a failed row's cause as tooltip, the File menu with its commands off during a run and
# a converted row's problems as tooltip.
#
#     bash tools/screenshots.sh DIR [BUILD_DIR]     (BUILD_DIR: build/sanitize by default)
#
# Needs the generated corpus (../shared/corpus/generated beside the source tree).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: tools/screenshots.sh DIR [BUILD_DIR]}
build=${2:-build/sanitize}
corpus=$(cd .. && pwd)/shared/corpus/generated
if [ ! -d "$corpus" ]; then
  echo "screenshots: no corpus at $corpus, skipped"
  exit 0
fi
cmake --build "$build" --target desktop_screenshots >/dev/null
mkdir -p "$out"
out=$(cd "$out" && pwd)
# The window's log goes to a scratch data folder.
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
# Leaks of the X libraries at exit are not this program's concern.
XDG_DATA_HOME=$data ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb timeout 600 \
  xvfb-run -a -s "-screen 0 1024x640x24" "$build/tests/desktop_screenshots" "$out" "$corpus"
