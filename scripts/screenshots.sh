#!/usr/bin/env bash
# Takes the README's pictures of the desktop tool's pages again (docs/torquell-*.png): the real
# sheet on Qt's offscreen platform, a simulated board running the motor, in folders of its own.
# Usage: scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j2 --target torquell-screenshots
QT_QPA_PLATFORM=offscreen "$build/tools/screenshots/torquell-screenshots" "$here/docs"
