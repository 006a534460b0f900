#!/usr/bin/env bash
# iso_build_bench.sh BUILD_DIR: image build throughput of the library's
# builder against genisoimage and xorriso (both -J -joliet-long) on the same
# two trees in the same run, and against cp -r of the tree as the limit:
#   large: about 1.5 GiB in 40 files
#   small: about 20,000 files of 1-8 KiB in 500 folders
# Each command runs RUNS times (default 5) on a warm page cache; the best
# time counts (TREES=large or TREES=small runs one tree). Prints "ratio " lines: our throughput over the peer's, so
# above 1 means faster than the peer.
set -euo pipefail
build=${1:?usage: iso_build_bench.sh BUILD_DIR}
driver=$build/bench/iso_build_bench
runs=${RUNS:-5}
trees=${TREES:-large small}
[ -x "$driver" ] || { echo "missing $driver (build the iso_build_bench target)" >&2; exit 1; }
for tool in genisoimage xorriso python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/iso_build_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$(dirname "$0")/make_trees.py" "$work" large small

. "$(dirname "$0")/best_time.sh"

for tree in $trees; do
  src=$work/$tree
  bytes=$(du -sb "$src" | cut -f1)
  files=$(find "$src" -type f | wc -l)
  find "$src" -type f -exec cat {} + >/dev/null  # warm the page cache
  iso=$work/out.iso
  t_ours=$(best_time "$iso" "$driver" "$src" "$iso")
  t_gen=$(best_time "$iso" genisoimage -quiet -J -joliet-long -o "$iso" "$src")
  t_xor=$(best_time "$iso" xorriso -as mkisofs -quiet -J -joliet-long -o "$iso" "$src")
  t_cp=$(best_time "$work/copy" cp -r "$src" "$work/copy")
  awk -v tree="$tree" -v bytes="$bytes" -v files="$files" -v o="$t_ours" -v g="$t_gen" \
      -v x="$t_xor" -v c="$t_cp" 'BEGIN {
    mib = bytes / 1048576
    printf "%s: %d files, %.0f MiB\n", tree, files, mib
    printf "  zarazod     %7.3f s  %8.1f MiB/s\n", o, mib / o
    printf "  genisoimage %7.3f s  %8.1f MiB/s\n", g, mib / g
    printf "  xorriso     %7.3f s  %8.1f MiB/s\n", x, mib / x
    printf "  cp -r       %7.3f s  %8.1f MiB/s\n", c, mib / c
    printf "ratio %s tree: zarazod/genisoimage throughput %.2f\n", tree, g / o
    printf "ratio %s tree: zarazod/xorriso throughput %.2f\n", tree, x / o
    printf "ratio %s tree: zarazod/cp-r throughput %.2f (time %.2fx of cp)\n", tree, c / o, o / c
  }'
done
