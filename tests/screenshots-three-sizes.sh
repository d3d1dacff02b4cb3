#!/usr/bin/env bash
# Runs the disabled screenshot tests a filter names at 1024x640, 1280x800 and
# 1440x900, each on a virtual X server of that size with a window manager
# (openbox), so a maximised window gets what a real one gets. For example:
#
#   tests/screenshots-three-sizes.sh 'ExploreRoomShots.*'      # Ranked Items, an item staged
#   tests/screenshots-three-sizes.sh 'DeveloperRefusedShots.*' # a refused node_modules
#
#   tests/screenshots-three-sizes.sh FILTER [output folder] [display number]
#
# Defaults: build/screenshots, 47. Needs a build, Xvfb and openbox.
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:?gtest filter}
out=${2:-build/screenshots}
display=${3:-47}
mkdir -p "$out"
out=$(cd "$out" && pwd)
failed=0
for size in 1024x640 1280x800 1440x900; do
  Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp &
  xvfb=$!
  sleep 1
  DISPLAY=":$display" openbox &
  wm=$!
  sleep 1
  QV_SCREENSHOT_DIR="$out" DISPLAY=":$display" QT_QPA_PLATFORM=xcb \
    build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter="$filter" || failed=1
  kill "$wm" "$xvfb"
  wait "$wm" "$xvfb" 2>/dev/null || true
done
exit "$failed"
