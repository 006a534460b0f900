# Sourced by the benchmark scripts; needs $runs and $work.
# best_time CLEANUP_PATH COMMAND...: best wall seconds of $runs runs of
# COMMAND in $work, with CLEANUP_PATH (and an emulated medium's state file
# beside it) removed before each run and after the last.
best_time() {
  local out=$1; shift
  local best=""
  for _ in $(seq "$runs"); do
    rm -rf "$out" "$out.state"
    sync
    local start end
    start=$(date +%s.%N)
    (cd "$work" && "$@") >/dev/null 2>"$work/stderr" ||
      { cat "$work/stderr" >&2; echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-}" | awk '{t = $2 - $1; if ($3 == "" || t < $3) print t; else print $3}')
  done
  rm -rf "$out" "$out.state"
  echo "$best"
}
