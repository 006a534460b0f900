#!/usr/bin/env bash
# imapi2_write_bench.sh BUILD_DIR: unthrottled emulated write of a 1 GiB
# stream (a file read through SHCreateStreamOnFileEx and written by
# MsftDiscFormat2Data::Write to a DVD-R image on the same disk) against cp
# of the same file in the same run. Each command runs RUNS times (default 3)
# on a warm page cache; the best time counts. Prints a "ratio " line: our
# throughput over cp's, so above 1 means faster than cp.
#
# On one file system both copy inside the kernel. A second pair of runs
# takes the source from another file system (OTHER_FS, default /dev/shm;
# OTHER_FS= skips it), where the kernel may refuse that and both copy
# through the process instead: its own "ratio " line.
set -euo pipefail
build=${1:?usage: imapi2_write_bench.sh BUILD_DIR}
driver=$build/bench/imapi2_write_bench
runs=${RUNS:-3}
mib=${MIB:-1024}
[ -x "$driver" ] || { echo "missing $driver (build the imapi2_write_bench target)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/imapi2_write_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/drive"
head -c $((mib * 1048576)) /dev/urandom >"$work/source.bin"
cat "$work/source.bin" >/dev/null  # warm the page cache

best_time() {  # best_time CLEANUP_GLOB COMMAND...: best wall seconds of $runs
  local out=$1; shift
  local best=""
  for _ in $(seq "$runs"); do
    rm -rf $out
    sync
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-}" | awk '{t = $2 - $1; if ($3 == "" || t < $3) print t; else print $3}')
  done
  rm -rf $out
  echo "$best"
}

report() {  # report LABEL SOURCE: times both from SOURCE, prints the ratio
  local label=$1 source=$2 t_ours t_cp
  t_ours=$(best_time "$work/drive/*" "$driver" "$source" "$work/drive")
  t_cp=$(best_time "$work/copy.bin" cp "$source" "$work/copy.bin")
  awk -v mib="$mib" -v o="$t_ours" -v c="$t_cp" -v label="$label" 'BEGIN {
    printf "write of %d MiB%s\n", mib, label
    printf "  zarazod write %7.3f s  %8.1f MiB/s\n", o, mib / o
    printf "  cp            %7.3f s  %8.1f MiB/s\n", c, mib / c
    printf "ratio 1 GiB write%s: zarazod/cp throughput %.2f (time %.2fx of cp)\n", label, c / o, o / c
  }'
}

report "" "$work/source.bin"

other=${OTHER_FS-/dev/shm}
if [ -n "$other" ] && [ -d "$other" ] && [ -w "$other" ] &&
   [ "$(stat -c %d "$other")" != "$(stat -c %d "$work")" ] &&
   [ "$(df -Pk "$other" | awk 'NR == 2 {print $4}')" -gt $((mib * 1024 + 65536)) ]; then
  remote=$(mktemp "$other/imapi2_write_bench.XXXXXX")
  trap 'rm -rf "$work" "$remote"' EXIT
  cp "$work/source.bin" "$remote"
  report " from another file system" "$remote"
  rm -f "$remote"
fi
