#!/usr/bin/env bash
# Takes screenshots of the main window during a scan and after it under a
# virtual X server, into build/screenshots/ (or the folder given). The test
# that takes them fails when an image is blank.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
QV_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
  build/bin/test_ui --gtest_filter='ScreenshotTest.*'
ls -l "$out"
