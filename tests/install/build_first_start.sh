#!/usr/bin/env bash
# Starts the desktop program of the build as scripts/run.sh does, on the
# offscreen platform with HOME at an empty temporary folder: the program
# folder is the build's app folder (nothing is made in the home folder), and
# the first start imports the Example into the library there.
#   build_first_start.sh BUILD_DIR
# A build whose program folder has had its first start already is left as it
# is: its program, settings file, Example and guide are copied to a temporary
# folder, which must then serve as a program folder the same way.
set -euo pipefail
APP="$(cd "$1/app" && pwd)"
NAME=build_first_start
source "$(dirname "$0")/first_start_common.sh"

for f in pinlore pinlore-cli pinlore.INI Help.html Example/lexer.cpp; do
  [[ -e "$APP/$f" ]] || fail "$f is missing from the build's program folder $APP"
done
DIR="$APP"
if [[ -e "$APP/pinlore.reg" ]]; then
  DIR="$WORK/app"
  mkdir "$DIR"
  cp -a "$APP/pinlore" "$APP/pinlore-cli" "$APP/pinlore.INI" "$APP/Help.html" "$APP/Example" "$DIR/"
fi

[[ "$("$DIR/pinlore-cli" paths --home)" == "$DIR" ]] || fail "pinlore-cli paths --home is not $DIR"

first_run "$DIR/pinlore" "$DIR"

[[ ! -e "$HOME/.local/share/pinlore" ]] || fail "a program folder was made in the home folder"
[[ -f "$DIR/Pinlore.Abs" ]] || fail "no library in $DIR"
example_imported "$DIR/pinlore-cli" "$DIR"
echo "build_first_start: ok ($DIR)"
