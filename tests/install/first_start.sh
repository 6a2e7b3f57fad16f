#!/usr/bin/env bash
# Installs the build into a temporary prefix and starts the installed desktop
# program on the offscreen platform with HOME at a temporary folder: the
# program folder is made in ~/.local/share/pinlore from share/pinlore, the
# Example is imported on the first run, both programs agree on the folder, and
# nothing is written under the prefix.
#   first_start.sh BUILD_DIR
set -euo pipefail
BUILD="$1"
NAME=first_start
source "$(dirname "$0")/first_start_common.sh"

PREFIX="$WORK/prefix"

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for f in bin/pinlore bin/pinlore-cli share/applications/pinlore.desktop \
         share/icons/hicolor/scalable/apps/pinlore.svg share/icons/hicolor/48x48/apps/pinlore.png \
         share/icons/hicolor/256x256/apps/pinlore.png share/pinlore/pinlore.INI share/pinlore/Help.html \
         share/pinlore/Example/lexer.cpp; do
  [[ -e "$PREFIX/$f" ]] || fail "$f was not installed"
done
snapshot() { (cd "$PREFIX" && find . -printf '%p %y %s %T@\n' | sort); }
snapshot >"$WORK/before"

HOMEDIR="$HOME/.local/share/pinlore"
[[ "$("$PREFIX/bin/pinlore-cli" paths --home)" == "$HOMEDIR" ]] || fail "pinlore-cli paths --home is not $HOMEDIR"

first_run "$PREFIX/bin/pinlore" "$HOMEDIR"

for f in pinlore.INI Help.html Example/lexer.cpp Pinlore.Abs; do
  [[ -e "$HOMEDIR/$f" ]] || fail "$f is missing from the program folder"
done
example_imported "$PREFIX/bin/pinlore-cli" "$HOMEDIR"
snapshot >"$WORK/after"
diff "$WORK/before" "$WORK/after" >&2 || fail "something was written under the prefix"
echo "first_start: ok"
