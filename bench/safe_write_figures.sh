#!/usr/bin/env bash
# The figures of the safe writes: rename-type over 120 markers in three 6 MB
# files (goal: under 0.5 s, best of 5) and the peak memory of `new` in a large
# file against the file's size (goal: within 2x).
#   bench/safe_write_figures.sh PINLORE-CLI [LARGE-FILE-MB]
set -euo pipefail
CLI="$(realpath "$1")"
LARGE_MB="${2:-500}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export PINLORE_HOME="$WORK/home"
mkdir -p "$PINLORE_HOME" "$WORK/src" "$WORK/big"
printf '[FileType]\nBraces=*.pas|{|}|True\n' >"$PINLORE_HOME/pinlore.INI"

python3 - "$WORK/src" <<'PY'
import sys
for f in range(3):
    with open(f"{sys.argv[1]}/f{f}.pas", "w") as o:
        n = 0
        for i in range(190000):
            if i % 4500 == 0 and n < 40:
                o.write("{<-M-><-C->M%d_%d</-C-><-T->Net\\</-T-><-H-></-H-></-M->}\n" % (f, n))
                n += 1
            o.write("line number %d of some code;\n" % i)
PY
"$CLI" import "$WORK/src" >/dev/null
best=""
for i in 1 2 3 4 5; do
  for pair in "Net Network" "Network Net"; do
    set -- $pair
    t=$( { /usr/bin/time -f %e "$CLI" rename-type "$1" "$2" >/dev/null; } 2>&1 )
    if [[ -z "$best" ]] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
done
echo "rename-type, 120 markers in three $(($(stat -c %s "$WORK/src/f0.pas") / 1000000)) MB files: ${best} s (goal under 0.5 s)"

python3 - "$WORK/big/big.pas" "$LARGE_MB" <<'PY'
import sys
line = "line number of some code here in a file that is rather long;\n"
with open(sys.argv[1], "w") as o:
    o.write("begin\n")
    o.write(line * (int(sys.argv[2]) * 1000000 // len(line)))
    o.write("end.\n")
PY
"$CLI" import "$WORK/big" >/dev/null
size=$(stat -c %s "$WORK/big/big.pas")
peak_kb=$( { /usr/bin/time -f %M "$CLI" new "$WORK/big/big.pas" 2 --title Big --type T >/dev/null; } 2>&1 )
awk -v kb="$peak_kb" -v size="$size" 'BEGIN {
  printf "new in a %d MB file: peak %d MB, %.2fx the file (goal within 2x)\n", size / 1e6, kb / 1024, kb * 1024 / size }'
