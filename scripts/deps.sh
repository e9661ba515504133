#!/usr/bin/env bash
# Installs the Debian packages quib needs to build and test, when missing.
set -euo pipefail
# clang and libclang-rt-dev (libFuzzer and the sanitizer runtimes) build the
# fuzz targets.
packages=(g++ cmake ninja-build pkg-config libncurses-dev ncurses-base ncurses-term
          libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev clang libclang-rt-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
