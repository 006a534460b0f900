#!/usr/bin/env bash
# onthefly_bench.sh BUILD_DIR: a file set burned on the fly against the
# same set built into an image file that is then written, in the same run,
# to an unthrottled emulated BD-R: wall time and peak memory (maximum
# resident set size from /usr/bin/time -v) of each, and the peak of a run
# that does everything but the burn, as the process's starting point.
# The tree is about SIZE_MIB MiB (default 2048) in 40 large files plus 2,000
# small ones in 50 folders. Each command runs RUNS times (default 3) on a
# warm page cache; the best time and the highest peak count. Prints "ratio "
# lines: on-the-fly time over image-then-write time (below 1 is faster) and
# on-the-fly peak memory above the start, in MiB, against the 64 MiB budget.
set -euo pipefail
build=${1:?usage: onthefly_bench.sh BUILD_DIR}
driver=$build/bench/onthefly_bench
runs=${RUNS:-3}
size_mib=${SIZE_MIB:-2048}
[ -x "$driver" ] || { echo "missing $driver (build the onthefly_bench target)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (Debian package time)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "missing python3" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/onthefly_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work/src" "$size_mib" <<'PY'
import os, random, sys
root, size_mib = sys.argv[1], int(sys.argv[2])
rng = random.Random(11)
os.makedirs(root)
chunk = os.urandom(1 << 20)
per_file = max(1, size_mib // 40)
for i in range(40):
    with open(os.path.join(root, "video_%02d.bin" % i), "wb") as f:
        for _ in range(per_file - 1):
            f.write(chunk)
        f.write(chunk[: rng.randrange(1 << 20)])
blob = os.urandom(8192)
for d in range(50):
    folder = os.path.join(root, "documents", "folder_%02d" % d)
    os.makedirs(folder)
    for i in range(40):
        with open(os.path.join(folder, "note_%02d.txt" % i), "wb") as f:
            f.write(blob[: rng.randrange(512, 8192)])
PY
find "$work/src" -type f -exec cat {} + >/dev/null  # warm the page cache
bytes=$(du -sb "$work/src" | cut -f1)

# measure MODE: "seconds peak_kib" of the best of $runs runs.
measure() {
  local mode=$1 best="" peak=0
  for _ in $(seq "$runs"); do
    rm -rf "$work/drive"
    mkdir "$work/drive"
    sync
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -v -o "$work/time.txt" "$driver" "$mode" "$work/src" "$work/drive" \
        >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; echo "failed: $mode" >&2; exit 1; }
    end=$(date +%s.%N)
    local kib
    kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    [ "$kib" -gt "$peak" ] && peak=$kib
    best=$(echo "$start $end ${best:-}" | awk '{t = $2 - $1; if ($3 == "" || t < $3) print t; else print $3}')
  done
  rm -rf "$work/drive"
  echo "$best $peak"
}

read -r t_idle m_idle < <(measure idle)
read -r t_fly m_fly < <(measure fly)
read -r t_image m_image < <(measure image)
awk -v bytes="$bytes" -v ti="$t_idle" -v mi="$m_idle" -v tf="$t_fly" -v mf="$m_fly" \
    -v tm="$t_image" -v mm="$m_image" 'BEGIN {
  mib = bytes / 1048576
  printf "tree: %.0f MiB\n", mib
  printf "  start only        %7.3f s  peak %7.1f MiB\n", ti, mi / 1024
  printf "  on the fly        %7.3f s  peak %7.1f MiB  %8.1f MiB/s\n", tf, mf / 1024, mib / tf
  printf "  image, then write %7.3f s  peak %7.1f MiB  %8.1f MiB/s\n", tm, mm / 1024, mib / tm
  printf "ratio on-the-fly/image-then-write time %.2f\n", tf / tm
  printf "ratio on-the-fly peak memory above start %.1f MiB of 64 MiB\n", (mf - mi) / 1024
}'
