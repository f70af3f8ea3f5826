#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each on a copy of its seed corpus, FUZZ_JOBS
# (default 2) at a time. With a number of seconds given, each target runs that long; without,
# the targets share a wall-clock budget of FUZZ_BUDGET seconds (default 300): each runs
# budget * jobs / targets seconds less 5 for its start and seed copy (at least 5). A finding
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENDRA_FUZZ=ON -DQUENDRA_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)"

shopt -s nullglob
targets=(build/fuzz/fuzz/*_fuzzer)
[ "${#targets[@]}" -gt 0 ] || { echo "fuzz: no targets"; exit 0; }
jobs=${FUZZ_JOBS:-2}
[ "$jobs" -ge 1 ] || jobs=1
seconds=${1:-}
if [ -z "$seconds" ]; then
  seconds=$(( ${FUZZ_BUDGET:-300} * jobs / ${#targets[@]} - 5 ))
  [ "$seconds" -ge 5 ] || seconds=5
fi
[ "$seconds" -gt 0 ] || exit 0
echo "fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at a time"

# Runs one target; its log stays in build/fuzz/<name>.log.
run_target() {
  local bin=$1 name work
  name=$(basename "$bin" _fuzzer)
  work=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/"
  # fuzz/<name>.shared-seeds: globs under ../shared/corpus whose small files seed the run
  if [ -f "fuzz/$name.shared-seeds" ] && [ -d ../shared/corpus ]; then
    while read -r pattern; do
      [ -n "$pattern" ] || continue
      for f in ../shared/corpus/$pattern; do
        [ -f "$f" ] && [ "$(stat -c %s "$f")" -le 262144 ] && cp "$f" "$work/"
      done
    done <"fuzz/$name.shared-seeds"
  fi
  # fuzz/<name>.shared-fonts: lines "EXTENSIONS GLOB"; the small font programs that mutool
  # extracts with those extensions (comma-separated) from the first 40 files of the glob under
  # ../shared/corpus seed the run
  if [ -f "fuzz/$name.shared-fonts" ] && [ -d ../shared/corpus ] && command -v mutool >/dev/null; then
    local fonts
    fonts=$(mktemp -d)
    while read -r exts pattern; do
      [ -n "$pattern" ] || continue
      local n=0
      for f in ../shared/corpus/$pattern; do
        if [ ! -f "$f" ] || [ "$n" -ge 40 ]; then
          continue
        fi
        n=$((n + 1))
        local abs
        abs=$(realpath "$f")
        (cd "$fonts" && timeout 20 mutool extract "$abs" >/dev/null 2>&1 || true)
        for ext in ${exts//,/ }; do
          for g in "$fonts"/*."$ext"; do
            if [ "$(stat -c %s "$g")" -le 262144 ]; then
              cp "$g" "$work/$(basename "$f")-$(basename "$g")"
            fi
          done
        done
        rm -f "$fonts"/*
      done
    done <"fuzz/$name.shared-fonts"
    rm -rf "$fonts"
  fi
  # fuzz/<name>.shared-repro: inputs of reported faults in ../shared/repro
  if [ -f "fuzz/$name.shared-repro" ] && [ -d ../shared/repro ]; then
    while read -r file; do
      [ -n "$file" ] && [ -f "../shared/repro/$file" ] && cp "../shared/repro/$file" "$work/"
    done <"fuzz/$name.shared-repro"
  fi
  local dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  local status=0
  ASAN_OPTIONS=detect_leaks=1 "$bin" "${dict[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout=10 -max_len=65536 -print_final_stats=0 "$work" -artifact_prefix="build/fuzz/$name-" \
    >"build/fuzz/$name.log" 2>&1 || status=$?
  rm -rf "$work"
  if [ "$status" -ne 0 ]; then
    echo "fuzz: $name found a fault (build/fuzz/$name.log):"
    tail -n 60 "build/fuzz/$name.log"
    touch "build/fuzz/$name.failed"
    return 1
  fi
  echo "fuzz: $name ran ${seconds}s"
}

rm -f build/fuzz/*.failed
for bin in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_target "$bin" &
done
wait
failed=(build/fuzz/*.failed)
[ "${#failed[@]}" -eq 0 ] || { echo "fuzz: ${#failed[@]} target(s) with findings"; exit 1; }
echo "fuzz: all targets ran without findings"
