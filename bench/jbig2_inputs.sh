#!/bin/bash
# The JBIG2 inputs of the document fuzz corpus against MuPDF, alternating in one run (a
# benchmark, not a test): bench/stream_read (every stream of the file read through its
# filters, with the normal decoder limits) against `mutool draw -o /dev/null -r 72`. Prints the
# median wall times, the peak memory (GNU time) and the ratios ours / mutool.
#
#   bench/jbig2_inputs.sh [BUILD_DIR [RUNS]]
#
# BUILD_DIR is a Release build configured with -DQUENDRA_BENCH=ON (default build/release).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
runs=${2:-5}
ours=$build/bench/stream_read
for tool in "$ours" /usr/bin/mutool /usr/bin/time; do
  [[ -x $tool ]] || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/jbig2-inputs-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs the command under GNU time with a limit of 120 s; prints "seconds kilobytes".
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" timeout 120 "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/time"
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

printf '%-42s %8s %9s %7s %9s %10s\n' file ours_s mutool_s ratio ours_MiB mutool_MiB
for pdf in "$here"/fuzz/corpus/document/jbig2_*.pdf; do
  : >"$work/ours"; : >"$work/peer"
  for ((i = 0; i < runs; i++)); do
    measure "$ours" "$pdf" >>"$work/ours"
    measure /usr/bin/mutool draw -q -o /dev/null -r 72 "$pdf" >>"$work/peer"
  done
  o=$(cut -d' ' -f1 "$work/ours" | median); p=$(cut -d' ' -f1 "$work/peer" | median)
  om=$(cut -d' ' -f2 "$work/ours" | sort -g | tail -n 1); pm=$(cut -d' ' -f2 "$work/peer" | sort -g | tail -n 1)
  awk -v f="$(basename "$pdf")" -v o="$o" -v p="$p" -v om="$om" -v pm="$pm" 'BEGIN {
    printf "%-42s %8.2f %9.2f %7.2f %9.1f %10.1f\n", f, o, p, (p > 0 ? o / p : 0), om / 1024, pm / 1024 }'
done
