#!/usr/bin/env bash
# Screenshots of what a Linux desktop user meets (Local Snapshots over btrfs,
# the SQLite sheet from Cursor's and Codex's stores, Applications on a Linux
# home, the increased-contrast theme, the guardian), taken from the screen of
# a virtual X server with the openbox window manager, at 1024×640, 1280×800
# and 1440×900; then the suggestions strip, the developer and applications
# screens with their sheets, every screen at three sizes and the symbol sheet
# on the same desktop.
#
#   tests/screenshots-linux.sh [output folder]     (default build/screenshots)
#   QV_XDISPLAY=44 tests/screenshots-linux.sh ...   (that display number, else a free one)
#   QV_SHOTS='ScreenSheet.*' tests/screenshots-linux.sh ...   (other screenshot tests on the same desktop)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
command -v openbox >/dev/null || { echo "openbox is missing: apt-get install -y openbox" >&2; exit 1; }
if [ -n "${QV_XDISPLAY:-}" ]; then
  Xvfb ":$QV_XDISPLAY" -screen 0 1600x1000x24 -nolisten tcp & xvfb=$!
  display=$QV_XDISPLAY
  sleep 1
else
  exec 3< <(Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp)
  xvfb=$!
  read -r display <&3
fi
export DISPLAY=":$display"
openbox & wm=$!
trap 'kill "$wm" "$xvfb" 2>/dev/null || true' EXIT
sleep 1
shots='LinuxDesktopShots.*:OpportunityScreenshot.*:DeveloperScreenshot.*:AppsScreenshot.*:ScreenSheet.*'
shots+=':SymbolTest.DISABLED_SymbolSheet'
QV_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter="${QV_SHOTS:-$shots}"
ls -l "$out"
