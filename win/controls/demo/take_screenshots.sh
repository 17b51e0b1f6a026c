#!/bin/bash
# Takes the Windows controls' screenshots under Wine on a virtual X server:
#   win/controls/demo/take_screenshots.sh WINDOWS_BUILD_DIR OUT_DIR
# Needs wine, xvfb, xauth and imagemagick (Debian packages of the same names); the Windows
# build folder must hold the programs' DLLs (as scripts/test-windows leaves it).
set -euo pipefail
build=$(realpath "${1:?Windows build folder}")
out=$(realpath -m "${2:?output folder}")
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="${WINEPREFIX:-$build/wine}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's virtual desktop of its own, drawn on the display that xvfb-run gives.
xvfb-run -a -s '-screen 0 1024x768x24' \
  wine explorer /desktop=marvane-demo,1024x768 "$build/bin/marvane-controls-demo.exe" \
  --screenshot "$(winepath -w "$work")"
shopt -s nullglob
shots=("$work"/*.bmp)
[[ ${#shots[@]} -gt 0 ]] || { echo "take_screenshots: the demo wrote no pictures" >&2; exit 1; }
for shot in "${shots[@]}"; do
  convert "$shot" "$out/$(basename "${shot%.bmp}").png"
done
