#!/usr/bin/env bash
# The screens a new user sees first (home, every Explore chart, a selected
# item with the inspector, the review tray, the review sheet and its
# confirmation, "Understanding Storage", search), after a real scan of a
# folder, at 1440×900 and at 1024×640, each on a virtual X server of that size.
#
#   tests/screenshots-screens.sh [folder] [output folder]
#
# Defaults: /usr/share, build/screenshots. Needs a build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-/usr/share}
out=${2:-build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
for size in 1440x900 1024x640; do
  QV_SCREENSHOT_ROOT="$root" QV_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 ${size}x24" \
    build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter='ScreenTour.*'
done
ls "$out"/*-1440x900.png "$out"/*-1024x640.png
