#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build for a bounded time each:
#   tests/fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# TARGET is a binary name such as fuzz_keys_quib16; all of them by default.
# The corpus grows in BUILD_DIR/corpus (seeded from tests/fuzz/seeds), and a
# crashing input is kept in BUILD_DIR/artifacts; it is then a case for
# tests/unit/fuzz_regressions_test.cpp. One line per target; exit status 1
# when any target failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # Binaries of targets that no longer exist (no seeds) are left alone.
  for bin in "$build"/fuzz_*; do
    name=$(basename "$bin")
    kind=${name#fuzz_}
    kind=${kind%_quib16}
    kind=${kind%_quib}
    [ -x "$bin" ] && [ -f "$bin" ] && [ -d "$here/seeds/$kind" ] && targets+=("$name")
  done
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
mkdir -p "$build/artifacts" "$build/logs"
for name in "${targets[@]}"; do
  kind=${name#fuzz_}
  kind=${kind%_quib16}
  kind=${kind%_quib}
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  dict=()
  [ -f "$here/$kind.dict" ] && dict=(-dict="$here/$kind.dict")
  log="$build/logs/$name.log"
  "$build/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -artifact_prefix="$build/artifacts/$name-" "${dict[@]}" "$corpus" "$here/seeds/$kind" >"$log" 2>&1
  rc=$?
  runs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    echo "fuzz $name: ${runs:-no summary}, corpus $(ls "$corpus" | wc -l) inputs"
  else
    status=1
    echo "FAIL fuzz $name (exit $rc), log $log"
    grep -E 'ERROR|runtime error|invariant|SUMMARY|Test unit written|#[0-9]+ 0x' "$log" | head -25
  fi
done
exit $status
