#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 20) on a copy of its seed corpus. A finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
[ "$seconds" -gt 0 ] || exit 0

jobs=$(nproc)
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENDRA_FUZZ=ON -DQUENDRA_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$jobs"

shopt -s nullglob
for bin in build/fuzz/fuzz/*_fuzzer; do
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
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  echo "fuzz: $name for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1 "$bin" "${dict[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout=10 -max_len=65536 -print_final_stats=0 "$work" -artifact_prefix="build/fuzz/$name-" \
    >"build/fuzz/$name.log" 2>&1 || { tail -n 60 "build/fuzz/$name.log"; rm -rf "$work"; exit 1; }
  rm -rf "$work"
done
echo "fuzz: all targets ran without findings"
