#!/usr/bin/env bash
# Screenshots of the Saved Comparisons screen with a real comparison, the home
# growth card, the Monitor screen (sampling this machine) and the guardian
# panel, at 1440×900 and 1024×640, under a virtual X server.
#
#   tests/screenshots-comparison.sh [output folder]     (default build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
QV_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
  build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter='ComparisonScreenshot.*'
ls -l "$out"
