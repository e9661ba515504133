#!/usr/bin/env bash
# Configures and builds one build directory:
#   build.sh DIR [cmake options...] [-- ninja targets...]
# Without targets everything the configuration has is built.
set -euo pipefail
dir=$1; shift
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
[ $# -gt 0 ] && shift
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$top" -B "$top/$dir" -G Ninja "${options[@]}" >/dev/null
ninja -C "$top/$dir" -j "$jobs" "$@"
