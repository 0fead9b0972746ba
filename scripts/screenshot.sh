#!/usr/bin/env bash
# Writes docs/screenshot.png: the main window with two channels and highlighted keywords,
# drawn by the real window classes on a virtual X display.
#   scripts/screenshot.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  make --no-print-directory configure BUILD_DIR="$BUILD_DIR"
fi
cmake --build "$BUILD_DIR" --target quorvel_screenshot
mkdir -p docs
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (apt-get install xvfb)" >&2; exit 1; }
# A fixed screen, scale and platform so the picture is the same on every machine.
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1 QT_AUTO_SCREEN_SCALE_FACTOR=0 \
  xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
  "$BUILD_DIR/bin/quorvel_screenshot" docs/screenshot.png 2>/dev/null
