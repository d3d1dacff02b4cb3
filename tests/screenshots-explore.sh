#!/usr/bin/env bash
# Screenshots of every chart of the Explore screen over a real folder, drawn
# under a virtual X server, each checked to be non-blank.
#
#   tests/screenshots-explore.sh [folder] [output folder]
#
# Defaults: /usr/share, build/screenshots. Needs a build (./scripts/setup).
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-/usr/share}
out=${2:-build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
QV_SCREENSHOT_ROOT="$root" QV_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1400x1100x24" \
  build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter='ExploreScreenshot.*'
for f in explore-treemap.png explore-ranked.png explore-sunburst.png explore-flame.png explore-bubbles.png explore-folders.png explore-agemap.png explore-mindmap.png; do
  [ -s "$out/$f" ] || { echo "screenshots: $out/$f missing or empty" >&2; exit 1; }
done
echo "screenshots: $out/explore-{treemap,ranked,sunburst,flame,bubbles,folders,agemap,mindmap}.png"
