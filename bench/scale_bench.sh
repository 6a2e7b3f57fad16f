#!/usr/bin/env bash
# What a user waits on and pays for in memory as the library grows: generated
# trees of 10,000 and 200,000 files (2 marker lines a file; the lines of one
# file in 33 are not canonical, so the first import rewrites those files),
# and with PINLORE_BENCH_HUGE=1 also 500,000 (PINLORE_BENCH_SIZES: others). For each size it prints the
# peak memory (and time) of pinlore-cli's import, reload, `markers` and
# `export` in each format; then a first import of the small tree with and
# without an unrelated 1 GB write in flight on the same file system. The
# window and language server rows come from their own benchmarks. Each
# figure is the median of PINLORE_BENCH_RUNS runs (3; peaks are the highest).
# Prints the goals and whether each is reached; fails on none.
#   bench/scale_bench.sh [path/to/pinlore-cli]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${PINLORE_BUILD_DIR:-$ROOT/build}"
CLI="${1:-$BUILD/app/pinlore-cli}"
RUNS="${PINLORE_BENCH_RUNS:-3}"
# PINLORE_BENCH_SIZES: other sizes (the first two are compared).
read -r -a SIZES <<<"${PINLORE_BENCH_SIZES:-10000 200000}"
[[ "${PINLORE_BENCH_HUGE:-0}" == 1 ]] && SIZES+=(500000)
SMALL=${SIZES[0]}
LARGE=${SIZES[1]:-${SIZES[0]}}

if [[ ! -x "$CLI" ]]; then
  echo "scale_bench: $CLI not found; build first (scripts/build.sh)" >&2
  exit 1
fi
# The work folder sits on the file system of the build (where a user's
# trees would be), not on a tmpfs: the durability figures need a disk.
WORK="$(mktemp -d "${PINLORE_BENCH_DIR:-$BUILD}/scale-bench.XXXXXX")"
WRITER=""
cleanup() {
  [[ -n "$WRITER" ]] && kill "$WRITER" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# N files in folders of 50, three levels deep; each file has 2 marker lines
# among 8 lines of code.
generate() {  # dir files
  awk -v root="$1" -v files="$2" 'BEGIN {
    split(".c .h .cpp .java .pas .py", exts, " ");
    for (f = 0; f < files; f++) {
      folder = int(f / 50);
      dir = root "/a" int(folder / 100) "/b" int(folder / 10) % 10 "/c" folder % 10;
      if (f % 50 == 0) system("mkdir -p \"" dir "\"");
      ext = exts[(f % 6) + 1];
      if (ext == ".pas") { cs = "{"; cf = "}" } else if (ext == ".py") { cs = "#"; cf = "" } else { cs = "//"; cf = "" }
      path = dir "/file" f ext;
      for (m = 0; m < 2; m++) {
        for (k = 0; k < 4; k++) print "    value_" k " = compute(" f ", " k ");" > path;
        n = 2 * f + m;
        type = "Area" (n % 13) "\\Topic" (n % 7) "\\";
        if (f % 33 == 0) type = "Area" (n % 13);
        print cs "<-M-><-C->Marker " n "</-C-><-T->" type "</-T-><-H->hint " n "</-H-></-M->" cf > path;
      }
      close(path);
    }
  }'
}

# Runs a command; sets ELAPSED (seconds) and PEAK_KB (its maximum resident set).
measure() {
  local t0 t1
  t0=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$WORK/rss" "$@" >"$WORK/out" 2>"$WORK/err" || {
    local rc=$?
    # `markers` exits 1 when nothing matches: a figure all the same.
    [[ $rc -eq 1 && ! -s "$WORK/err" ]] || { cat "$WORK/err" >&2; return 1; }
  }
  t1=$(date +%s.%N)
  ELAPSED=$(echo "$t1 - $t0" | bc -l)
  PEAK_KB=$(tail -1 "$WORK/rss")
}
# The median time of RUNS runs (SETUP, untimed, before each) in MED, the
# highest peak in PEAK (MB).
median_of() {
  local setup="$1"; shift
  local times=()
  PEAK=0
  for ((i = 0; i < RUNS; i++)); do
    if [[ -n "$setup" ]]; then eval "$setup" >/dev/null 2>&1; fi
    measure "$@"
    times+=("$ELAPSED")
    if ((PEAK_KB / 1024 > PEAK)); then PEAK=$((PEAK_KB / 1024)); fi
  done
  MED=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
}
verdict() { if (($(echo "$1" | bc -l))); then echo "reached"; else echo "NOT reached"; fi; }
LINES=()
row() {  # name size seconds peak-MB
  LINES+=("$(printf '%-40s %7s files  %8.3f s  peak %4d MB' "$1" "$2" "$3" "$4")")
}
declare -A PEAKS

for size in "${SIZES[@]}"; do
  tree="$WORK/tree$size"
  pristine="$WORK/pristine$size"
  export PINLORE_HOME="$WORK/home$size"
  mkdir -p "$pristine" "$PINLORE_HOME"
  cat >"$PINLORE_HOME/pinlore.INI" <<'INI'
[FileType]
Slashes=*.c;*.h;*.cpp;*.java|//||True
Braces=*.pas|{|}|True
Hash=*.py|#||True
INI
  echo "scale_bench: generating $size files"
  generate "$pristine" "$size"
  fresh="\"$CLI\" empty; rm -rf \"$tree\"; cp -a \"$pristine\" \"$tree\"; sync"
  median_of "$fresh" "$CLI" import "$tree"
  row "first import (rewriting loose lines)" "$size" "$MED" "$PEAK"; PEAKS[import$size]=$PEAK
  median_of "\"$CLI\" empty" "$CLI" import "$tree"
  row "import of the canonical tree" "$size" "$MED" "$PEAK"
  PEAKS[import$size]=$((PEAK > ${PEAKS[import$size]} ? PEAK : ${PEAKS[import$size]}))
  median_of "" "$CLI" reload
  row "reload of the unchanged tree" "$size" "$MED" "$PEAK"; PEAKS[reload$size]=$PEAK
  median_of "" "$CLI" reload --full
  row "reload --full" "$size" "$MED" "$PEAK"
  PEAKS[reload$size]=$((PEAK > ${PEAKS[reload$size]} ? PEAK : ${PEAKS[reload$size]}))
  median_of "" "$CLI" markers
  row "markers" "$size" "$MED" "$PEAK"; PEAKS[markers$size]=$PEAK
  median_of "" "$CLI" markers --key "Marker 1%"
  row "markers --key 'Marker 1%'" "$size" "$MED" "$PEAK"
  for format in json csv markdown; do
    median_of "" "$CLI" export --format "$format"
    row "export --format $format" "$size" "$MED" "$PEAK"
    PEAKS[export$size]=$((PEAK > ${PEAKS[export$size]:-0} ? PEAK : ${PEAKS[export$size]:-0}))
  done
  median_of "" "$CLI" export --format json --output "$WORK/export.json"
  row "export --format json --output FILE" "$size" "$MED" "$PEAK"
  PEAKS[export$size]=$((PEAK > ${PEAKS[export$size]} ? PEAK : ${PEAKS[export$size]}))
  rm -f "$WORK/export.json"
  LINES+=("$(printf '%-40s %7s files  n/a (the window and language server benchmarks)' "window; lsp first answer" "$size")")
  rm -rf "$tree"
  [[ $size -ne $SMALL ]] && rm -rf "$pristine"
done

# The first import of the fresh small tree, with and without 1 GB of another
# program's data waiting to be written on the same file system.
export PINLORE_HOME="$WORK/home$SMALL"
tree="$WORK/tree$SMALL"
fresh="\"$CLI\" empty; rm -rf \"$tree\"; cp -a \"$WORK/pristine$SMALL\" \"$tree\"; sync"
median_of "$fresh" "$CLI" import "$tree"; QUIET=$MED
in_flight() {
  eval "$fresh"
  rm -f "$WORK/big"
  # Written into the page cache; the kernel writes it back meanwhile.
  dd if=/dev/zero of="$WORK/big" bs=1M count=1024 status=none
}
times=()
for ((i = 0; i < RUNS; i++)); do
  in_flight >/dev/null 2>&1
  measure "$CLI" import "$tree"
  times+=("$ELAPSED")
  rm -f "$WORK/big"
  sync
done
BUSY=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
LINES+=("$(printf '%-40s %7s files  %8.3f s' "first import, quiet disk" "$SMALL" "$QUIET")")
LINES+=("$(printf '%-40s %7s files  %8.3f s  %5.2fx the quiet one (goal <= 1.5: %s)' \
  "first import, 1 GB write in flight" "$SMALL" "$BUSY" "$(echo "$BUSY / $QUIET" | bc -l)" \
  "$(verdict "$BUSY <= 1.5 * $QUIET")")")

echo "scale_bench: median of $RUNS runs, $(nproc) cores"
printf '%s\n' "${LINES[@]}"
for what in markers export; do
  printf '%-40s %s/%s files %5.2fx (goal <= 2: %s)\n' "$what: peak memory" "$LARGE" "$SMALL" \
    "$(echo "${PEAKS[$what$LARGE]} / ${PEAKS[$what$SMALL]}" | bc -l)" \
    "$(verdict "${PEAKS[$what$LARGE]} <= 2 * ${PEAKS[$what$SMALL]}")"
done
for size in "${SIZES[@]}"; do
  for what in import reload; do
    printf '%-40s %7s files  %4d MB (goal < 150 MB: %s)\n' "$what: peak memory" "$size" "${PEAKS[$what$size]}" \
      "$(verdict "${PEAKS[$what$size]} < 150")"
  done
done
