#!/bin/bash
# Page images against MuPDF, alternating in one run (a benchmark, not a test):
#   - `quendra --to image --image-type png --dpi 150` against `mutool draw -q -r 150 -o D/p%d.png`;
#   - page_render (the export's rendering, no encoding) against `mutool draw -F pnm -o /dev/null`;
# on i1_long_text and i2_mixed_30_pages. Prints the median wall times, the peak memory (GNU
# time) and the ratios ours / mutool (goal: at most 1.0, with peak memory flat in the page count).
#
#   bench/page_images.sh [BUILD_DIR [RUNS]]
#
# BUILD_DIR is a Release build configured with -DQUENDRA_BENCH=ON (default build/release).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
runs=${2:-5}
corpus=$here/../shared/corpus/generated
quendra=$build/app/quendra
render=$build/bench/page_render
for tool in "$quendra" "$render" /usr/bin/mutool /usr/bin/time; do
  [[ -x $tool ]] || { echo "missing: $tool" >&2; exit 1; }
done
[[ -d $corpus ]] || { echo "no corpus at $corpus" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/page-images-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs the command under GNU time; prints "seconds kilobytes".
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || {
    echo "failed: $*" >&2; exit 1; }
  cat "$work/time"
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

printf '%-20s %-8s %10s %10s %8s %10s %10s\n' file task ours_s mutool_s ratio ours_MiB mutool_MiB
for stem in i1_long_text i2_mixed_30_pages; do
  pdf=$corpus/$stem.pdf
  for task in encode render; do
    : >"$work/ours" ; : >"$work/peer"
    for ((i = 0; i < runs; i++)); do
      rm -rf "$work/out" "$work/peerout"; mkdir -p "$work/out" "$work/peerout"
      if [[ $task == encode ]]; then
        measure "$quendra" --quiet --to image --image-type png --dpi 150 -o "$work/out" "$pdf" >>"$work/ours"
        measure /usr/bin/mutool draw -q -r 150 -o "$work/peerout/p%d.png" "$pdf" >>"$work/peer"
      else
        measure "$render" "$pdf" 150 >>"$work/ours"
        measure /usr/bin/mutool draw -q -r 150 -F pnm -o /dev/null "$pdf" >>"$work/peer"
      fi
    done
    ours=$(cut -d' ' -f1 "$work/ours" | median)
    peer=$(cut -d' ' -f1 "$work/peer" | median)
    ours_mem=$(cut -d' ' -f2 "$work/ours" | sort -g | tail -1)
    peer_mem=$(cut -d' ' -f2 "$work/peer" | sort -g | tail -1)
    awk -v f="$stem" -v t="$task" -v o="$ours" -v p="$peer" -v om="$ours_mem" -v pm="$peer_mem" \
      'BEGIN {printf "%-20s %-8s %10.2f %10.2f %8.2f %10.1f %10.1f\n", f, t, o, p, (p > 0 ? o / p : 0), om / 1024, pm / 1024}'
  done
done
