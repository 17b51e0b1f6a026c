#!/bin/bash
# Retakes the controls' screenshots under a virtual X server with a compositing manager,
# so that the balloons show their smooth edge and shadow as on a composited desktop.
#   controls/demo/take_screenshots.sh BUILD_DIR OUT_DIR
# Needs xvfb and xcompmgr (Debian packages of the same names).
set -euo pipefail
build=${1:?build folder}
out=${2:?output folder}
demo=$(realpath "$build/bin/controls-demo")
mkdir -p "$out"
xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
  xcompmgr -n & manager=$!
  sleep 1
  "$0" --screenshot "$1"; status=$?
  kill $manager
  exit $status' "$demo" "$out"
