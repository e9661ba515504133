#!/usr/bin/env bash
# Installs the Debian packages that are missing: deps.sh run (what building
# and running quib and quib16 need) or deps.sh test (that and the test tools;
# also without an argument).
# Says what it installs; apt's own output goes to a log shown only on failure.
set -euo pipefail
run_packages=(g++ cmake ninja-build pkg-config libncurses-dev ncurses-base ncurses-term)
# clang and libclang-rt-dev (libFuzzer and the sanitizer runtimes) build the
# fuzz targets.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev clang libclang-rt-dev)
case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: deps.sh run|test" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
log=$(mktemp "${TMPDIR:-/tmp}/quib-deps.XXXXXX")
if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"; } \
     >"$log" 2>&1 </dev/null; then
  tail -n 30 "$log"
  echo "Installing failed (the whole log: $log)" >&2
  exit 1
fi
rm -f "$log"
