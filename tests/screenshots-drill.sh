#!/usr/bin/env bash
# Scans a real folder under a virtual X server and double-clicks through five
# folder levels of the Ranked Items list, at two window sizes, saving a
# screenshot of every level. Fails when the process dies or a level is missing.
#
#   tests/screenshots-drill.sh [folder] [output folder]
#
# Defaults: /usr/share, build/screenshots. Needs a build (./scripts/setup).
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-/usr/share}
out=${2:-build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
for size in 1440x900 1024x640; do
  QV_SCREENSHOT_ROOT="$root" QV_SCREENSHOT_DIR="$out" QV_SCREENSHOT_SIZE="$size" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 ${size}x24" \
    build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter='ExploreDrill.*'
  for level in 0 1 2 3; do
    [ -s "$out/drill-$size-level$level.png" ] || { echo "drill: $out/drill-$size-level$level.png missing" >&2; exit 1; }
  done
done
echo "drill: screenshots in $out/drill-*.png"
