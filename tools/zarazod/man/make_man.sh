#!/usr/bin/env bash
# make_man.sh TOOL OUT.1: the manual page, from the tool's own --help,
# --version and each command's help, so that the page and the tool never
# tell different stories.
set -euo pipefail
tool=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# roff takes a backslash as an escape and a leading dot or quote as a request.
roff_text() { sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"; }

{
  cat "$here/sections.h2m"
  echo "[COMMANDS]"
  for command in drives info eject burn mkiso write ls blank register; do
    echo ".SS $command"
    echo ".nf"
    # The tool writes no log for help; keep it off the builder's home anyway.
    XDG_STATE_HOME="$work" "$tool" help "$command" | roff_text
    echo ".fi"
  done
} > "$work/include.h2m"

XDG_STATE_HOME="$work" help2man --no-info --section=1 \
  --name="burn files, folders and images to CD, DVD and BD, and verify them" \
  --include="$work/include.h2m" --output="$out.tmp" "$tool"
mv "$out.tmp" "$out"
