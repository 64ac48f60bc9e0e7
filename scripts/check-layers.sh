#!/usr/bin/env bash
# Fails when a core object (the core library, the command-line tool, the simulated board)
# was compiled with a header of Qt Widgets or Qt Gui, however it was spelled in the source:
# the compiler's own dependency lists of a finished build are what is checked.
# Usage: scripts/check-layers.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
deps=$(ninja -C "$build" -t deps)
core_objects='^(src/CMakeFiles/(torquell_core|torquell_cli_lib|torquell-cli)\.dir|tools/boardsim/CMakeFiles/[^ ]*)/[^ ]*\.o:'
bad=$(awk -v pat="$core_objects" '
    /^[^ ]/ { obj = ($0 ~ pat) ? $1 : ""; next }
    obj != "" && ($1 ~ /\/Qt(Widgets|Gui)\//) { print obj " includes " $1 }' <<<"$deps")
checked=$(grep -cE "$core_objects" <<<"$deps" || true)
if [ "$checked" -eq 0 ]; then
    echo "check-layers: no core objects found in $build (build it first)" >&2
    exit 1
fi
if [ -n "$bad" ]; then
    echo "check-layers: core code includes window headers:" >&2
    sort -u <<<"$bad" >&2
    exit 1
fi
echo "check-layers: $checked core objects include nothing of Qt Widgets or Qt Gui"
