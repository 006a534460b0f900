#!/usr/bin/env bash
# run_all.sh BUILD_DIR: runs every benchmark built from bench/ (the
# executables BUILD_DIR/bench/*_bench, and the scripts bench/*_bench.sh,
# which get BUILD_DIR as their argument), then repeats the lines each of
# them printed that begin with "ratio " as a summary, one plain line each.
set -euo pipefail
build=${1:?usage: run_all.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
ratios=$(mktemp)
trap 'rm -f "$ratios"' EXIT
status=0

run_one() {
  local name=$1; shift
  local out
  out=$(mktemp)
  echo "== $name"
  if ! "$@" 2>&1 | tee "$out"; then
    echo "$name failed" >&2
    status=1
  fi
  # Colours of a console reporter would hide the start of a line.
  sed 's/\x1b\[[0-9;]*m//g' "$out" | grep '^ratio ' | sed "s/^ratio /$name: /" >>"$ratios" || true
  rm -f "$out"
}

shopt -s nullglob
for exe in "$build"/bench/*_bench; do
  [ -x "$exe" ] && run_one "$(basename "$exe")" "$exe"
done
for script in "$here"/*_bench.sh; do
  run_one "$(basename "$script" .sh)" bash "$script" "$build"
done
echo
echo "== ratios (throughput against the peer measured in the same run)"
cat "$ratios"
exit $status
