#!/usr/bin/env bash
# The main window on generated libraries of 10,000 and 200,000 files (two
# markers a file; more sizes as arguments): time to a mapped window, time to
# a filled one, memory. Usage: window_fill.sh <build dir> [files...]
set -euo pipefail
BUILD="$1"
shift
SIZES=("$@")
[[ ${#SIZES[@]} -gt 0 ]] || SIZES=(10000 200000)
PROGRAM="$BUILD/bench/ui_bench_window_fill"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
echo "window fill (goal: mapped at 200k within 2x of 10k, memory under 150 MB; three runs each)"
for files in "${SIZES[@]}"; do
  home="$WORK/home-$files"
  mkdir -p "$home"
  "$PROGRAM" make "$home" "$files"
  for run in 1 2 3; do "$PROGRAM" open "$home"; done
  rm -rf "$home"
done
