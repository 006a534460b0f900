#!/usr/bin/env bash
# crypto_bench.sh BUILD_DIR: cipher and digest throughput of CQVCrypto over
# 64 MiB against peers measured in the same run:
#   Blowfish ECB, AES-128 ECB  against  openssl speed -evp bf-ecb / aes-128-ecb
#                                       (16 KiB blocks, its best case)
#   MD5, SHA-1, SHA-256        against  md5sum, sha1sum, sha256sum of a
#                                       64 MiB file in the page cache
# Prints "ratio " lines: our throughput over the peer's, so above 1 means
# faster than the peer. The OpenSSL figures use its assembly and, for AES,
# the processor's AES instructions (a further AES line masks them off). Our
# AES uses those instructions too where the processor has them; the
# "aes-128-tables" line is our table code forced on in the same run, and
# "aes-128-16k" enciphers 16 KiB in the cache, as OpenSSL's figure does.
set -euo pipefail
build=${1:?usage: crypto_bench.sh BUILD_DIR}
driver=$build/bench/crypto_bench
runs=${RUNS:-3}
[ -x "$driver" ] || { echo "missing $driver (build the crypto_bench target)" >&2; exit 1; }
for tool in openssl md5sum sha1sum sha256sum python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/crypto_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Ours, in bytes per second, from the benchmark's JSON.
"$driver" --benchmark_format=json --benchmark_min_time=1 >"$work/ours.json" 2>/dev/null
ours() {
  python3 - "$work/ours.json" "$1" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["name"] == sys.argv[2]:
        print(b["bytes_per_second"])
PY
}

# OpenSSL's machine-readable lines: +F:n:name:v16:v64:v256:v1024:v8192:v16384
# in bytes per second; the last column is the 16 KiB block.
openssl_speed() {  # openssl_speed CIPHER [-decrypt]
  env ${OPENSSL_ENV:-} openssl speed -provider legacy -provider default -mr -seconds 2 ${2:-} -evp "$1" 2>/dev/null |
    awk -F: '/^\+F:/ {print $NF}' | tail -1
}

head -c $((64 << 20)) /dev/urandom >"$work/data"
cat "$work/data" >/dev/null
tool_rate() {  # best bytes/s of $runs runs of "$1 data"
  local best=""
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$1" "$work/data" >/dev/null
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-}" | awk '{t = $2 - $1; if ($3 == "" || t < $3) print t; else print $3}')
  done
  echo "$best" | awk -v n=$((64 << 20)) '{printf "%.0f\n", n / $1}'
}

report() {  # report NAME OURS PEER PEER_NAME
  if [ -z "$2" ] || [ -z "$3" ]; then
    echo "$1: no figure for ours or for $4; skipped" >&2
    return
  fi
  awk -v name="$1" -v o="$2" -v p="$3" -v peer="$4" 'BEGIN {
    printf "%-12s ours %8.1f MB/s   %-22s %8.1f MB/s\n", name, o / 1e6, peer, p / 1e6
    printf "ratio %s vs %s: %.2f\n", name, peer, o / p }'
}

report blowfish-ecb "$(ours BM_BlowfishEcb)" "$(openssl_speed bf-ecb)" "openssl bf-ecb"
aes128=$(openssl_speed aes-128-ecb)
report aes-128-ecb "$(ours BM_Aes128Ecb)" "$aes128" "openssl aes-128-ecb"
report aes-128-16k "$(ours BM_Aes128Ecb16K)" "$aes128" "openssl aes-128-ecb"
report aes-128-dec "$(ours BM_Aes128EcbDecrypt)" "$(openssl_speed aes-128-ecb -decrypt)" \
  "openssl aes-128-ecb -decrypt"
report aes-256-ecb "$(ours BM_Aes256Ecb)" "$(openssl_speed aes-256-ecb)" "openssl aes-256-ecb"
report aes-128-ecb "$(ours BM_Aes128Ecb)" "$(ours BM_Aes128EcbTables)" "our table code"
# Our table code against OpenSSL with the processor's AES instructions
# masked off (its capability variable), a peer that also works from tables.
report aes-128-tables "$(ours BM_Aes128EcbTables)" \
  "$(OPENSSL_ENV=OPENSSL_ia32cap=~0x200000000000000 openssl_speed aes-128-ecb)" \
  "openssl aes-128-ecb (no AES-NI)"
report md5 "$(ours BM_Md5)" "$(tool_rate md5sum)" md5sum
report sha1 "$(ours BM_Sha1)" "$(tool_rate sha1sum)" sha1sum
report sha256 "$(ours BM_Sha256)" "$(tool_rate sha256sum)" sha256sum
