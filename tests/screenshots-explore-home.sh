#!/usr/bin/env bash
# A fresh scan of a home-like fixture folder in the whole window at
# 1024x640, 1280x800 and 1440x900, each on a virtual X server of that size
# with a window manager (openbox): the ranked list with the inspector open
# (its rows in view are printed), the sunburst and the age map after
# switching, the treemap after a drill-in and Back.
#
#   tests/screenshots-explore-home.sh [output folder] [display number]
#
# Defaults: build/screenshots, 43. Needs a build, Xvfb and openbox.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/screenshots}
display=${2:-43}
mkdir -p "$out"
out=$(cd "$out" && pwd)
for size in 1024x640 1280x800 1440x900; do
  Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp &
  xvfb=$!
  sleep 1
  DISPLAY=":$display" openbox &
  wm=$!
  sleep 1
  status=0
  QV_SCREENSHOT_DIR="$out" DISPLAY=":$display" QT_QPA_PLATFORM=xcb \
    build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter='ExploreHomeShots.*' || status=$?
  kill "$wm" "$xvfb"
  wait "$wm" "$xvfb" 2>/dev/null || true
  [ "$status" -eq 0 ] || exit "$status"
done
ls "$out"/explore-home-*.png
