#!/usr/bin/env bash
# Draws the home shell, the Explore charts and the search screen from one
# fixed model under a virtual X server, and compares them pixel for pixel
# with an earlier run: for changes that must not change what is shown.
#
#   tests/screenshots-compare.sh before            # on the old build: the reference
#   tests/screenshots-compare.sh after before      # on the new build: compared with it
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:?output folder}")
mkdir -p "$out"
reference=""
if [ $# -ge 2 ]; then
  reference=$(realpath "$2")
fi
QV_SCREENSHOT_DIR="$out" QV_SCREENSHOT_REFERENCE="$reference" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
  build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter='CompareScreenshots.*'
ls "$out"
