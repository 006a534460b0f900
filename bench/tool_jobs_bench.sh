#!/usr/bin/env bash
# tool_jobs_bench.sh BUILD_DIR: the tool's main jobs as a user runs them,
# each against its peer measured in the same run, on two trees:
#   large: about 1.5 GiB in 40 files
#   small: 20,000 files of 1-8 KiB in 500 folders
#   mkiso OUT.iso TREE/ --no-verify        against genisoimage -J -joliet-long
#                                          and cp -r of the tree
#   burn --method image --no-verify        against genisoimage + cp of its image
#   burn --method fly --no-verify          against cp -r of the tree
#   verification (burn with it, less the   against cat of the larger of tree
#   same burn without it, less its settle) and image
# and the peak memory (maximum resident set size) of mkiso (without and
# with its verification) and of a fly burn to an emulated BD-R without
# one, over 20,000, 100,000 and 200,000 empty files (FILE_COUNTS), against
# the 64 MiB goal.
# Each command runs RUNS times (default 3) on a warm page cache; the best
# time counts (TREES=large or TREES=small runs one tree). Prints "ratio "
# lines: our time over the peer's, so below 1 means faster than the peer.
set -euo pipefail
build=${1:?usage: tool_jobs_bench.sh BUILD_DIR}
tool=$build/tools/zarazod/zarazod
runs=${RUNS:-3}
trees=${TREES:-large small}
file_counts=${FILE_COUNTS:-20000 100000 200000}
[ -x "$tool" ] || { echo "missing $tool (build the zarazod target)" >&2; exit 1; }
for peer in genisoimage python3 /usr/bin/time; do
  command -v "$peer" >/dev/null || { echo "missing $peer" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tool_jobs_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The tool's library logs beside the tool: a copy of it keeps that in here,
# quiet but for errors.
cp "$tool" "$work/zarazod"
tool=$work/zarazod
printf '[log]\nloglevel=1\n' >"$work/QV_LOG.INI"
export TMPDIR=$work ZARAZOD_DRIVES=

python3 "$(dirname "$0")/make_trees.py" "$work" large small

. "$(dirname "$0")/best_time.sh"

# The verification waits this long for the drive to settle, by design.
settle=1

for tree in $trees; do
  src=$work/$tree
  bytes=$(du -sb "$src" | cut -f1)
  files=$(find "$src" -type f | wc -l)
  find "$src" -type f -exec cat {} + >/dev/null  # warm the page cache
  iso=$work/out.iso
  medium=$work/medium.iso
  t_mkiso=$(best_time "$iso" "$tool" mkiso --no-verify "$iso" "$src/")
  t_gen=$(best_time "$iso" genisoimage -quiet -J -joliet-long -o "$iso" "$src")
  t_cp=$(best_time "$work/copy" cp -r "$src" "$work/copy")
  genisoimage -quiet -J -joliet-long -o "$iso" "$src"
  iso_bytes=$(stat -c %s "$iso")
  t_cp_iso=$(best_time "$work/copy.iso" cp "$iso" "$work/copy.iso")
  t_cat_iso=$(best_time "$work/none" cat "$iso")
  rm -f "$iso"
  t_cat_src=$(best_time "$work/none" find "$src" -type f -exec cat {} +)
  burn=("$tool" --emulate "bd-r:$medium" burn)
  t_image=$(best_time "$medium" "${burn[@]}" --no-verify "$src/")
  t_fly=$(best_time "$medium" "${burn[@]}" --method fly --no-verify "$src/")
  t_verified=$(best_time "$medium" "${burn[@]}" --method fly "$src/")
  awk -v tree="$tree" -v bytes="$bytes" -v files="$files" -v iso="$iso_bytes" \
      -v mk="$t_mkiso" -v g="$t_gen" -v c="$t_cp" -v ci="$t_cp_iso" -v im="$t_image" \
      -v fl="$t_fly" -v vf="$t_verified" -v cs="$t_cat_src" -v cm="$t_cat_iso" \
      -v settle="$settle" 'BEGIN {
    mib = bytes / 1048576
    verify = vf - fl - settle
    if (verify < 0.001) verify = 0.001
    cat = cs > cm ? cs : cm
    printf "%s: %d files, %.0f MiB (image %.0f MiB)\n", tree, files, mib, iso / 1048576
    printf "  mkiso                    %7.3f s\n", mk
    printf "  genisoimage              %7.3f s\n", g
    printf "  cp -r                    %7.3f s\n", c
    printf "  cp of the image          %7.3f s\n", ci
    printf "  burn --method image      %7.3f s\n", im
    printf "  burn --method fly        %7.3f s\n", fl
    printf "  verification             %7.3f s (beyond the %d s settle)\n", verify, settle
    printf "  cat of tree / image      %7.3f s / %.3f s\n", cs, cm
    printf "ratio %s tree: mkiso/genisoimage time %.2f\n", tree, mk / g
    printf "ratio %s tree: mkiso/cp-r time %.2f\n", tree, mk / c
    printf "ratio %s tree: burn-image/(genisoimage+cp-image) time %.2f\n", tree, im / (g + ci)
    printf "ratio %s tree: burn-fly/cp-r time %.2f\n", tree, fl / c
    printf "ratio %s tree: verification/cat-of-larger time %.2f\n", tree, verify / cat
  }'
done

# Peak memory over many empty files: mkiso without its verification (which
# reads every file back), then with it, then a fly burn without one.
for count in $file_counts; do
  many=$work/many
  rm -rf "$many"
  python3 - "$many" "$count" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
per = 400
for d in range((count + per - 1) // per):
    folder = os.path.join(root, "group_%03d" % (d // 50), "folder_%04d" % d)
    os.makedirs(folder)
    for i in range(min(per, count - d * per)):
        open(os.path.join(folder, "file_%04d.txt" % i), "wb").close()
PY
  for job in "mkiso --no-verify" "mkiso --verify" "burn --method fly --no-verify"; do
    rm -f "$work/many.iso"
    case $job in
      "mkiso --no-verify") command=("$tool" mkiso --no-verify "$work/many.iso" "$many/") ;;
      "mkiso --verify") command=("$tool" mkiso "$work/many.iso" "$many/") ;;
      *) command=("$tool" --emulate "bd-r:$work/many.iso" burn --method fly --no-verify "$many/") ;;
    esac
    /usr/bin/time -v -o "$work/time.txt" "${command[@]}" \
        >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; echo "failed: $job $count" >&2; exit 1; }
    kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    awk -v n="$count" -v kib="$kib" -v what="$job" 'BEGIN {
      printf "  %s of %d empty files: peak %.1f MiB, %.0f bytes per file\n", what, n, kib / 1024, kib * 1024 / n
      printf "ratio %d files (%s): peak memory %.1f MiB of 64 MiB\n", n, what, kib / 1024
    }'
  done
  rm -rf "$many" "$work/many.iso"
done
