#!/usr/bin/env bash
# run_all.sh BUILD_DIR SECONDS: runs every fuzz target for SECONDS each,
# starting from its seed corpus (tests/fuzz/corpus/<target>/) when present.
set -euo pipefail
build=$1; seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for target in "$build"/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  work=$(mktemp -d)
  seeds=()
  [ -d "$here/corpus/$name" ] && seeds=("$here/corpus/$name")
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -artifact_prefix="$work/" "$work" "${seeds[@]}" \
    >"$work/log" 2>&1 || { status=1; tail -40 "$work/log"; echo "fuzz: $name failed, artifacts in $work"; continue; }
  tail -2 "$work/log"
done
exit $status
