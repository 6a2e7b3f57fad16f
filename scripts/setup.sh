#!/usr/bin/env bash
# Installs the Debian packages Pinlore needs to build, run and test, when missing.
set -euo pipefail
PACKAGES=(build-essential cmake pkg-config libsqlite3-dev googletest libgtest-dev libgmock-dev
          qt6-base-dev qt6-svg-dev libqscintilla2-qt6-dev libgl-dev xvfb
          git python3 nlohmann-json3-dev neovim time bc)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
