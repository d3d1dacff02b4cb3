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
# Every size runs even when an earlier one fails; the outcome of each is
# listed at the end and the script fails when any size failed.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/screenshots}
display=${2:-43}
mkdir -p "$out"
out=$(cd "$out" && pwd)
failed=0
summary=()
for size in 1024x640 1280x800 1440x900; do
  Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp &
  xvfb=$!
  sleep 1
  DISPLAY=":$display" openbox &
  wm=$!
  sleep 1
  status=0
  QV_SCREENSHOT_DIR="$out" DISPLAY=":$display" QT_QPA_PLATFORM=xcb \
    build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter='ExploreHomeShots.*' >"$out/run-$size.log" 2>&1 ||
    status=$?
  cat "$out/run-$size.log"
  rows=$(grep -m1 'ranked rows in view' "$out/run-$size.log" || true)
  kill "$wm" "$xvfb"
  wait "$wm" "$xvfb" 2>/dev/null || true
  if [ "$status" -eq 0 ]; then
    summary+=("$size: passed, $rows")
  else
    summary+=("$size: FAILED ($status), $rows")
    failed=1
  fi
done
ls "$out"/explore-home-*.png || true
printf '%s\n' "${summary[@]}"
exit "$failed"
