#!/usr/bin/env bash
# Times pinlore-cli's import and reload of a generated source tree and its
# import of a copy of /usr/include against ripgrep counting the same marker
# lines in the same tree (the peer). Prints the figures, their ratios and
# whether each goal is reached; fails on none.
#   bench/import_bench.sh [path/to/pinlore-cli]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${PINLORE_BUILD_DIR:-$ROOT/build}"
CLI="${1:-$BUILD/app/pinlore-cli}"
FILES=20000
MARKERS=200000

if [[ ! -x "$CLI" ]]; then
  echo "import_bench: $CLI not found; build first (scripts/build.sh)" >&2
  exit 1
fi
if ! command -v rg >/dev/null; then
  echo "import_bench: installing ripgrep"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get install -y -qq ripgrep >/dev/null || { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq ripgrep >/dev/null; }
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
TREE="$WORK/tree"
export PINLORE_HOME="$WORK/home"
mkdir -p "$TREE" "$PINLORE_HOME"
cat >"$PINLORE_HOME/pinlore.INI" <<'INI'
[FileType]
Slashes=*.c;*.h;*.cpp;*.java|//||True
Braces=*.pas;*.inc|{|}|True
Hash=*.py|#||True
INI

# 1,000 folders three levels deep, 20 files each; 10 marker lines a file
# among 30 lines of code; the marker lines of one file in 33 (3 in 100 of
# all) are not canonical (no trailing backslash on the type), so the import
# rewrites those files.
echo "import_bench: generating $FILES files with $MARKERS marker lines"
awk -v root="$TREE" -v files="$FILES" -v markers="$MARKERS" 'BEGIN {
  split(".c .h .cpp .java .pas .inc .py", exts, " ");
  per = int(markers / files); n = 0;
  for (f = 0; f < files; f++) {
    folder = int(f / 20);
    dir = root "/a" int(folder / 100) "/b" int(folder / 10) % 10 "/c" folder % 10;
    if (f % 20 == 0) system("mkdir -p \"" dir "\"");
    ext = exts[(f % 7) + 1];
    if (ext == ".pas" || ext == ".inc") { cs = "{"; cf = "}" } else if (ext == ".py") { cs = "#"; cf = "" } else { cs = "//"; cf = "" }
    path = dir "/file" f ext;
    for (m = 0; m < per; m++) {
      for (k = 0; k < 3; k++) print "    value_" k " = compute(" m ", " k ");" > path;
      type = "Area" (n % 13) "\\Topic" (n % 7) "\\";
      if (f % 33 == 0) type = "Area" (n % 13);
      print cs "<-M-><-C->Marker " n "</-C-><-T->" type "</-T-><-H->hint " n "</-H-></-M->" cf > path;
      n++;
    }
    close(path);
  }
}'

now() { date +%s.%N; }
# Runs a command, prints nothing, sets ELAPSED (seconds) and PEAK_KB.
measure() {
  local t0 t1
  t0=$(now)
  /usr/bin/time -f '%M' -o "$WORK/rss" "$@" >"$WORK/out" 2>"$WORK/err" || { cat "$WORK/err" >&2; return 1; }
  t1=$(now)
  ELAPSED=$(echo "$t1 - $t0" | bc -l)
  PEAK_KB=$(tail -1 "$WORK/rss")
}
# The best of RUNS runs of a command (the machine is shared: the best run is
# the one least disturbed), after running SETUP (untimed) before each; sets
# BEST (seconds) and PEAK (MB, the highest of the runs).
RUNS="${PINLORE_BENCH_RUNS:-3}"
best_of() {
  local setup="$1"; shift
  BEST=""; PEAK=0
  for ((i = 0; i < RUNS; i++)); do
    if [[ -n "$setup" ]]; then eval "$setup" >/dev/null 2>&1; fi
    measure "$@"
    if [[ -z "$BEST" ]] || (( $(echo "$ELAPSED < $BEST" | bc -l) )); then BEST=$ELAPSED; fi
    if (( PEAK_KB / 1024 > PEAK )); then PEAK=$((PEAK_KB / 1024)); fi
  done
}
ratio() { echo "$1 / $2" | bc -l; }
verdict() { if (( $(echo "$1 <= $2" | bc -l) )); then echo "reached"; else echo "NOT reached"; fi; }
report() {  # name seconds peer-seconds goal peak
  printf '%-44s %7.3f s  %5.2fx ripgrep (goal <= %s: %s)  peak %d MB\n' "$1" "$2" "$(ratio "$2" "$3")" "$4" \
    "$(verdict "$(ratio "$2" "$3")" "$4")" "$5"
}

# The generated tree: the first import rewrites its loose marker lines; each
# run starts from a fresh copy of it.
PRISTINE="$WORK/pristine"
cp -a "$TREE" "$PRISTINE"
find "$TREE" -type f -print0 | xargs -0 cat >/dev/null  # warm the page cache for everyone alike
best_of "\"$CLI\" empty; rm -rf \"$TREE\"; cp -a \"$PRISTINE\" \"$TREE\"; find \"$TREE\" -type f -print0 | xargs -0 cat" \
  "$CLI" import "$TREE"
FIRST=$BEST; FIRST_MB=$PEAK; FIRST_OUT=$(tr '\n' ' ' <"$WORK/out")
best_of "\"$CLI\" empty" "$CLI" import "$TREE"; IMPORT=$BEST; IMPORT_MB=$PEAK
best_of "" "$CLI" reload; RELOAD=$BEST; RELOAD_MB=$PEAK; RELOAD_OUT=$(tr '\n' ' ' <"$WORK/out")
# Every marker with its line: each file read once, as the import reads it.
best_of "" "$CLI" markers; MARKERS=$BEST; MARKERS_MB=$PEAK
best_of "\"$CLI\" empty" "$CLI" reload --full; FULL=$BEST
# ripgrep exits 1 when it finds nothing (as in the headers): not a failure.
PEER=(bash -c 'rg -c "<-M->" "$0" >/dev/null; [ $? -le 1 ]')
best_of "" "${PEER[@]}" "$TREE"; RG=$BEST

# A copy of the system's headers: many files, almost no markers.
HEADERS="$WORK/include"
cp -a /usr/include "$HEADERS"
find "$HEADERS" -type f -print0 | xargs -0 cat >/dev/null
best_of "\"$CLI\" empty" "$CLI" import "$HEADERS"; HIMPORT=$BEST; HIMPORT_MB=$PEAK; HOUT=$(tr '\n' ' ' <"$WORK/out")
best_of "" "${PEER[@]}" "$HEADERS"; HRG=$BEST

echo "import_bench: best of $RUNS runs, $(nproc) cores, reading threads ${PINLORE_THREADS:-one per core}"
printf 'generated tree (%s), first import %s; reload %s\n' "$FILES files" "$FIRST_OUT" "$RELOAD_OUT"
printf '%-44s %7.3f s\n' "ripgrep, generated tree" "$RG"
report "first import, rewriting the loose lines" "$FIRST" "$RG" 4 "$FIRST_MB"
report "import of the canonical tree" "$IMPORT" "$RG" 2 "$IMPORT_MB"
report "reload of the unchanged tree" "$RELOAD" "$RG" 0.5 "$RELOAD_MB"
printf '%-44s %7.3f s  %5.2fx the canonical import (goal <= 1)  peak %d MB\n' "markers of the tree" "$MARKERS" \
  "$(ratio "$MARKERS" "$IMPORT")" "$MARKERS_MB"
printf '%-44s %7.3f s  %5.2fx ripgrep\n' "reload --full of the tree" "$FULL" "$(ratio "$FULL" "$RG")"
printf '/usr/include copy (%s files): %s\n' "$(find "$HEADERS" -type f | wc -l)" "$HOUT"
printf '%-44s %7.3f s\n' "ripgrep, /usr/include copy" "$HRG"
report "import of the /usr/include copy" "$HIMPORT" "$HRG" 1.2 "$HIMPORT_MB"
echo "peak memory goal: < 150 MB each"
