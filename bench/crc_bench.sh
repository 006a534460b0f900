#!/usr/bin/env bash
# crc_bench.sh BUILD_DIR: check-value throughput of CCRCHelper::GetFileCRC
# over the large tree (about 1.5 GiB in 40 files) on a warm page cache,
# against GNU cksum over the same files in the same run and against cat to
# /dev/null as the limit; then the throughput of a whole verification of
# that tree from an emulated disc. Each command runs RUNS times (default 3);
# the best time counts. Prints "ratio " lines: our throughput over the
# peer's, so above 1 means faster than the peer.
set -euo pipefail
build=${1:?usage: crc_bench.sh BUILD_DIR}
driver=$build/bench/crc_bench
runs=${RUNS:-3}
[ -x "$driver" ] || { echo "missing $driver (build the crc_bench target)" >&2; exit 1; }
for tool in cksum python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/crc_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$(dirname "$0")/make_trees.py" "$work" large

src=$work/large
mapfile -t files < <(find "$src" -type f | sort)
bytes=$(du -sb "$src" | cut -f1)
cat "${files[@]}" >/dev/null  # warm the page cache

best_time() {  # best_time COMMAND...: best wall seconds of $runs
  local best=""
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-}" | awk '{t = $2 - $1; if ($3 == "" || t < $3) print t; else print $3}')
  done
  echo "$best"
}

cat_all() { cat "$@" >/dev/null; }

"$driver" sum "${files[0]}" | sed 's/^crc_bench: 1 files, /crc_bench: /; s/, sum.*//'
t_ours=$(best_time "$driver" sum "${files[@]}")
t_cksum=$(best_time cksum "${files[@]}")
t_cat=$(best_time cat_all "${files[@]}")

# A whole verification: burn the tree, then check it from drive E.
iso=$work/large.iso
"$driver" image "$src" "$iso" >/dev/null
cat "$iso" >/dev/null
t_verify=$(best_time "$driver" verify "$src" "$iso")

awk -v bytes="$bytes" -v files="${#files[@]}" -v o="$t_ours" -v k="$t_cksum" \
    -v c="$t_cat" -v v="$t_verify" 'BEGIN {
  mb = bytes / 1e6
  printf "large tree: %d files, %.0f MB\n", files, mb
  printf "  GetFileCRC  %7.3f s  %8.1f MB/s\n", o, mb / o
  printf "  cksum       %7.3f s  %8.1f MB/s\n", k, mb / k
  printf "  cat         %7.3f s  %8.1f MB/s\n", c, mb / c
  printf "  verify      %7.3f s  %8.1f MB/s (source and disc both read)\n", v, mb / v
  printf "ratio GetFileCRC/cksum throughput %.2f\n", k / o
  printf "ratio GetFileCRC/cat throughput %.2f (time %.2fx of cat)\n", c / o, o / c
  printf "ratio verification/cat throughput %.2f (each byte read twice)\n", c / v
}'
