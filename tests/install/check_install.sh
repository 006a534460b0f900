#!/usr/bin/env bash
# check_install.sh BUILD_DIR HOST_SOURCE_DIR CMAKE CXX with-man|without-man
# (the manual page is made only where help2man was found)
set -euo pipefail
build=$1 host_src=$2 cmake=$3 cxx=$4 man=${5:-with-man}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# The port's Windows-named headers must never reach a host's include path.
if find "$prefix" -iname 'windows.h' -o -iname 'winerror.h' | grep -q .; then
  echo "installed tree holds a Windows-named header" >&2
  exit 1
fi
test -f "$prefix/include/zarazod/zarazod.h"
# The usual chain: the link name for -lZARAZOD2, the SONAME for the loader.
for name in libZARAZOD2.so libZARAZOD2.so.2; do
  test -L "$(find "$prefix" -name "$name" | head -n1)" \
    || { echo "installed tree lacks the link $name" >&2; exit 1; }
done
libdir=$(dirname "$(find "$prefix" -name libZARAZOD2.so | head -n1)")

run_host() {
  local exe=$1 dir
  dir=$(dirname "$exe")
  # Linked by the versioned name, so a later major version cannot break it.
  readelf -d "$exe" | grep -q 'NEEDED.*\[libZARAZOD2\.so\.2\]' \
    || { echo "$exe does not need libZARAZOD2.so.2" >&2; exit 1; }
  out=$(cd "$dir" && LD_LIBRARY_PATH="$libdir" "$exe")
  case "$out" in
    C:*"$(basename "$exe")".*_1.log) ;;
    *) echo "host printed '$out'" >&2; exit 1 ;;
  esac
  ls "$dir"/*.log >/dev/null
}

# The manual page renders, and the completion loads into bash and completes.
if [ "$man" = with-man ]; then
  page=$(find "$prefix" -path '*/man1/zarazod.1' | head -n1)
  [ -n "$page" ] || { echo "no zarazod.1 installed" >&2; exit 1; }
  # Wide enough that no line is filled out with extra spaces.
  rendered=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
  for part in "zarazod - burn files" "EXIT STATUS" "COMMANDS" "--dry-run" "XDG_STATE_HOME" "zarazod blank"; do
    grep -qF -- "$part" <<<"$rendered" || { echo "zarazod(1) lacks '$part'" >&2; exit 1; }
  done
fi
completion=$(find "$prefix" -path '*/bash-completion/completions/zarazod' | head -n1)
[ -n "$completion" ] || { echo "no bash completion installed" >&2; exit 1; }
complete_words() {
  bash --norc -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _zarazod zarazod "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    echo "${COMPREPLY[*]}"' _ "$completion" "$@"
}
[ "$(complete_words zarazod bu)" = burn ] || { echo "completion of 'bu': '$(complete_words zarazod bu)'" >&2; exit 1; }
[ "$(complete_words zarazod burn --dr)" = "--drive --dry-run" ] \
  || { echo "completion of 'burn --dr': '$(complete_words zarazod burn --dr)'" >&2; exit 1; }
[ "$(complete_words zarazod blank --f)" = "--full" ] \
  || { echo "completion of 'blank --f': '$(complete_words zarazod blank --f)'" >&2; exit 1; }
[ "$(complete_words zarazod --emulate dvd+r-)" = "dvd+r-dl" ] \
  || { echo "completion of '--emulate dvd+r-': '$(complete_words zarazod --emulate dvd+r-)'" >&2; exit 1; }

# 1. pkg-config
mkdir -p "$work/pc"
PKG_CONFIG_PATH="$libdir/pkgconfig" \
  "$cxx" -std=c++17 -o "$work/pc/host" "$host_src/host.cpp" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs zarazod2)
run_host "$work/pc/host"

# 2. find_package
"$cmake" -S "$host_src" -B "$work/cm" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
"$cmake" --build "$work/cm" >/dev/null
run_host "$work/cm/host"
echo "installed tree: pkg-config and find_package hosts built and ran"
