#!/usr/bin/env bash
# Installs, with apt-get, whichever of the packages the build, the game and the tests
# need are missing. Does nothing when all are there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  libgtest-dev
  libsdl2-dev libfreetype-dev libpng-dev fonts-dejavu-core
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  xvfb xauth imagemagick
  espeak-ng
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Another apt-get (an unattended upgrade, a second build) may hold the package locks:
# apt-get waits for them (up to ten minutes) instead of giving up at once.
apt=($sudo apt-get -o DPkg::Lock::Timeout=600)
# The update's list lock is not covered by the timeout: it is tried again while held.
for attempt in $(seq 1 60); do
  if "${apt[@]}" update -q; then break; fi
  [ "$attempt" -eq 60 ] && exit 1
  echo "apt-get update failed (another apt-get may hold its lock); trying again in 10 seconds"
  sleep 10
done
"${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
