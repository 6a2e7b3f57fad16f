#!/usr/bin/env bash
# Times pinlore-cli's import of a source tree that holds a 50,000-file folder
# its .gitignore leaves out (with --ignore-files) against the import of the
# same tree without that folder (the peer). The left-out folder is never
# walked, so the two should cost the same; prints the figures and the ratio.
#   bench/ignore_bench.sh [path/to/pinlore-cli]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${PINLORE_BUILD_DIR:-$ROOT/build}"
CLI="${1:-$BUILD/app/pinlore-cli}"
FILES=5000
IGNORED=50000
RUNS=9

[[ -x "$CLI" ]] || { echo "ignore_bench: $CLI not found; build first (scripts/build.sh)" >&2; exit 1; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

python3 - "$WORK" "$FILES" "$IGNORED" <<'PY'
import os, sys
work, files, ignored = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def tree(root, count, prefix):
    for i in range(count):
        d = os.path.join(root, "d%03d" % (i % 100))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "%s%05d.c" % (prefix, i)), "w") as f:
            f.write("int v%d;\n//<-M-><-C->Marker %d</-C-><-T->Bench\\</-T-><-H-></-H-></-M->\nint w;\n" % (i, i))
for name in ("with", "without"):
    tree(os.path.join(work, name, "src"), files, "s")
tree(os.path.join(work, "with", "node_modules"), ignored, "m")
with open(os.path.join(work, "with", ".gitignore"), "w") as f:
    f.write("node_modules/\n")
PY

# One import into a fresh library; seconds.
import_once() {
  local tree="$1"; shift
  rm -rf "$WORK/home" && mkdir "$WORK/home"
  printf '[FileType]\nC=*.c|//||True\n' >"$WORK/home/pinlore.INI"
  local start end
  start=$(date +%s.%N)
  PINLORE_HOME="$WORK/home" "$CLI" import "$@" "$tree" >/dev/null
  end=$(date +%s.%N)
  python3 -c "print($end - $start)"
}
min() { python3 -c "import sys; print(min(float(x) for x in sys.argv[1:] if x))" "$@"; }

# The two imports take turns, so that the machine's load falls on both alike;
# the best of RUNS each.
with="" without=""
for _ in $(seq 1 "$RUNS"); do
  with=$(min $with "$(import_once "$WORK/with" --ignore-files)")
  without=$(min $without "$(import_once "$WORK/without")")
done
python3 - "$with" "$without" "$FILES" "$IGNORED" <<'PY'
import sys
w, wo, files, ignored = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3], sys.argv[4]
print(f"ignore_bench: import of {files} files beside an ignored {ignored}-file folder "
      f"(--ignore-files): {w:.3f} s; the same tree without the folder: {wo:.3f} s; ratio {w / wo:.3f} (target <= 1.05)")
PY
