#!/usr/bin/env bash
# Installs every Debian package the game, its tests and benchmarks need. Safe to run again.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config git
  librecast-dev nlohmann-json3-dev libsqlite3-dev libglm-dev
  libspdlog-dev libfmt-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libmimalloc-dev
  libsdl2-dev libsdl2-mixer-dev libimgui-dev libfreetype-dev libstb-dev libgl-dev
  xvfb xauth libgl1-mesa-dri libxtst6 fonts-dejavu-core
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
