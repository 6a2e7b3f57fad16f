#!/usr/bin/env bash
# Times pinlore-cli's import and reload of a generated source tree against
# ripgrep counting the same marker lines (the peer) and cat reading the same
# files (the floor). Prints the figures and their ratios; fails on none.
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
catall() { find "$TREE" -type f -print0 | xargs -0 cat >/dev/null; }

catall  # warm the page cache for everyone alike
measure "$CLI" import "$TREE";  IMPORT=$ELAPSED; IMPORT_KB=$PEAK_KB; IMPORT_OUT=$(tr '\n' ' ' <"$WORK/out")
measure "$CLI" reload;          RELOAD=$ELAPSED; RELOAD_OUT=$(tr '\n' ' ' <"$WORK/out")
# The same import once the files are canonical: the first one's extra time is
# the safe rewrite (synced temporary file, rename, synced folder) of the files
# it normalised.
measure "$CLI" empty
measure "$CLI" import "$TREE";  IMPORT2=$ELAPSED
# Every marker with its line: each file read once, as the import reads it.
measure "$CLI" markers;         MARKERS=$ELAPSED; MARKERS_KB=$PEAK_KB
measure rg -c '<-M->' "$TREE";  RG=$ELAPSED
measure bash -c "find '$TREE' -type f -print0 | xargs -0 cat >/dev/null"; CAT=$ELAPSED

printf 'import:  %6.3f s  peak %d MB  (%s)\n' "$IMPORT" $((IMPORT_KB / 1024)) "$IMPORT_OUT"
printf 'import of the canonical tree:  %6.3f s\n' "$IMPORT2"
printf 'reload:  %6.3f s  (%s)\n' "$RELOAD" "$RELOAD_OUT"
printf 'markers: %6.3f s  peak %d MB  markers/import of the canonical tree %.2f (goal <= 1)\n' \
  "$MARKERS" $((MARKERS_KB / 1024)) "$(echo "$MARKERS / $IMPORT2" | bc -l)"
printf 'ripgrep: %6.3f s\n' "$RG"
printf 'cat:     %6.3f s\n' "$CAT"
printf 'import/ripgrep %.2f (goal <= 2)   reload/ripgrep %.2f (goal <= 2)   import/cat %.2f   peak memory goal < 150 MB\n' \
  "$(echo "$IMPORT / $RG" | bc -l)" "$(echo "$RELOAD / $RG" | bc -l)" "$(echo "$IMPORT / $CAT" | bc -l)"
