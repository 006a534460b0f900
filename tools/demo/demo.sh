#!/usr/bin/env bash
# demo.sh BUILD_DIR: burns the repository's samples/ folder with zarazod to
# two emulated DVD-R drives, once through an image file and once on the
# fly, verifies both, and says where the media images are.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$build/demo
mkdir -p "$out"
# Fresh blank discs: a medium is its image file and the state saved beside it.
rm -f "$out"/*.iso "$out"/*.iso.state "$out"/*.log
# The library writes its log beside the executable that loads it: a copy
# of the tool in the demo folder keeps the logs there.
cp "$build/tools/zarazod/zarazod" "$out/zarazod"
cd "$out"

drives=(--emulate dvd-r:image-method.iso --emulate dvd-r:on-the-fly.iso)

echo "== the emulated drives"
./zarazod "${drives[@]}" drives
echo
echo "== samples/ to E: through an image file, then verified"
./zarazod "${drives[@]}" burn --drive E --volume SAMPLES "$root/samples"
echo
echo "== samples/ to F: on the fly, then verified"
status=0
./zarazod "${drives[@]}" burn --drive F --method fly --volume SAMPLES "$root/samples" || status=$?
echo
echo "== the drives afterwards"
./zarazod "${drives[@]}" drives
echo
echo "media images (open them with any ISO tool, e.g. bsdtar tf FILE, isoinfo -J -j UTF-8 -f -i FILE):"
for iso in image-method.iso on-the-fly.iso; do
  if [ -s "$out/$iso" ]; then
    echo "  $out/$iso ($(stat -c %s "$out/$iso") bytes)"
  else
    echo "  $out/$iso (nothing written)"
  fi
done
echo "logs of the library: $out/*.log"
if command -v bsdtar >/dev/null && [ -s "$out/image-method.iso" ]; then
  echo
  echo "== what image-method.iso holds, as bsdtar reads it"
  bsdtar tf "$out/image-method.iso" | sort
fi
exit "$status"
