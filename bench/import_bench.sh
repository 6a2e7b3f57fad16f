#!/usr/bin/env bash
# Times pinlore-cli's import and reload of a generated source tree, of a copy
# of /usr/include and of the Linux 6.1 sources (when the Debian package
# linux-source-6.1 is installed) against ripgrep counting the same marker
# lines in the same tree (the peer), in the same run. Each figure is the
# median of PINLORE_BENCH_RUNS runs (3). Prints the figures, their ratios and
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
# The median of RUNS runs of a command, after running SETUP (untimed) before
# each; sets MED (seconds) and PEAK (MB, the highest of the runs).
RUNS="${PINLORE_BENCH_RUNS:-3}"
median_of() {
  local setup="$1"; shift
  local times=()
  PEAK=0
  for ((i = 0; i < RUNS; i++)); do
    if [[ -n "$setup" ]]; then eval "$setup" >/dev/null 2>&1; fi
    measure "$@"
    times+=("$ELAPSED")
    if (( PEAK_KB / 1024 > PEAK )); then PEAK=$((PEAK_KB / 1024)); fi
  done
  MED=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
}
ratio() { echo "$1 / $2" | bc -l; }
verdict() { if (( $(echo "$1 <= $2" | bc -l) )); then echo "reached"; else echo "NOT reached"; fi; }
report() {  # name seconds peer-seconds goal peak
  printf '%-44s %7.3f s  %5.2fx ripgrep (goal <= %s: %s)  peak %d MB\n' "$1" "$2" "$(ratio "$2" "$3")" "$4" \
    "$(verdict "$(ratio "$2" "$3")" "$4")" "$5"
}
# ripgrep exits 1 when it finds nothing (as in the headers): not a failure.
PEER=(bash -c 'rg -c "<-M->" "$0" >/dev/null; [ $? -le 1 ]')
warm() { find "$1" -type f -print0 | xargs -0 cat >/dev/null; }
LINES=()
line() { LINES+=("$(report "$@")"); }

# The generated tree: the first import rewrites its loose marker lines; each
# run starts from a fresh copy of it.
PRISTINE="$WORK/pristine"
cp -a "$TREE" "$PRISTINE"
warm "$TREE"
median_of "" "${PEER[@]}" "$TREE"; RG=$MED
# The copy is flushed before the clock starts: the rewrites' syncs would
# otherwise wait for the copy's own writeback as well.
median_of "\"$CLI\" empty; rm -rf \"$TREE\"; cp -a \"$PRISTINE\" \"$TREE\"; warm \"$TREE\"; sync" "$CLI" import "$TREE"
FIRST=$MED; FIRST_OUT=$(tr '\n' ' ' <"$WORK/out")
line "first import, rewriting the loose lines" "$FIRST" "$RG" 2.5 "$PEAK"
median_of "\"$CLI\" empty" "$CLI" import "$TREE"; IMPORT=$MED
line "import of the canonical tree" "$IMPORT" "$RG" 1.2 "$PEAK"
median_of "" "$CLI" reload; RELOAD=$MED; RELOAD_OUT=$(tr '\n' ' ' <"$WORK/out")
line "reload of the unchanged tree" "$RELOAD" "$RG" 0.3 "$PEAK"
median_of "" "$CLI" reload --full; FULL=$MED
line "reload --full of the tree" "$FULL" "$RG" 1.2 "$PEAK"
LINES+=("$(printf '%-44s %7.3f s  %5.2fx the import (goal <= 1)' "reload --full against the import" "$FULL" "$(ratio "$FULL" "$IMPORT")")")
# Every marker with its line: each file read once, as the import reads it.
median_of "" "$CLI" markers; MARKERS=$MED
LINES+=("$(printf '%-44s %7.3f s  %5.2fx the canonical import (goal <= 1)  peak %d MB' "markers of the tree" "$MARKERS" \
  "$(ratio "$MARKERS" "$IMPORT")" "$PEAK")")
echo "generated tree ($FILES files): first import $FIRST_OUT; reload $RELOAD_OUT; ripgrep $(printf '%.3f' "$RG") s"

# A copy of the system's headers: many files, almost no markers.
HEADERS="$WORK/include"
cp -a /usr/include "$HEADERS"
warm "$HEADERS"
median_of "" "${PEER[@]}" "$HEADERS"; HRG=$MED
median_of "\"$CLI\" empty" "$CLI" import "$HEADERS"; HIMPORT=$MED; HOUT=$(tr '\n' ' ' <"$WORK/out")
line "import of the /usr/include copy" "$HIMPORT" "$HRG" 1.0 "$PEAK"
echo "/usr/include copy ($(find "$HEADERS" -type f | wc -l) files): $HOUT; ripgrep $(printf '%.3f' "$HRG") s"
rm -rf "$HEADERS"

# The Linux 6.1 sources, when Debian's package of them is installed.
LINUX_TAR=/usr/src/linux-source-6.1.tar.xz
if [[ -f "$LINUX_TAR" ]]; then
  echo "import_bench: unpacking $LINUX_TAR"
  tar -xJf "$LINUX_TAR" -C "$WORK"
  LINUX="$(find "$WORK" -maxdepth 1 -type d -name 'linux-source-*' | head -1)"
  warm "$LINUX"
  median_of "" "${PEER[@]}" "$LINUX"; LRG=$MED
  median_of "\"$CLI\" empty" "$CLI" import "$LINUX"; LIMPORT=$MED; LOUT=$(tr '\n' ' ' <"$WORK/out")
  line "import of the Linux tree" "$LIMPORT" "$LRG" 1.0 "$PEAK"
  median_of "" "$CLI" reload "$LINUX"; LRELOAD=$MED
  line "reload of the unchanged Linux tree" "$LRELOAD" "$LRG" 0.3 "$PEAK"
  median_of "" "$CLI" reload --full "$LINUX"; LFULL=$MED
  line "reload --full of the Linux tree" "$LFULL" "$LRG" 1.2 "$PEAK"
  LINES+=("$(printf '%-44s %7.3f s  %5.2fx the import (goal <= 1)' "reload --full against the Linux import" "$LFULL" "$(ratio "$LFULL" "$LIMPORT")")")
  echo "Linux tree: $LOUT; ripgrep $(printf '%.3f' "$LRG") s"
else
  echo "import_bench: the Linux tree is left out: $LINUX_TAR is missing (apt-get install linux-source-6.1)"
fi

echo "import_bench: median of $RUNS runs, $(nproc) cores, reading threads ${PINLORE_THREADS:-one per core}"
printf '%s\n' "${LINES[@]}"
echo "peak memory goal: < 150 MB each"
