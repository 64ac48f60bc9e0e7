#!/usr/bin/env bash
# Fails when a core object (the core library, the command-line tool, the simulated board)
# was compiled with a header of Qt Widgets or Qt Gui, however it was spelled in the source:
# the compiler's own dependency lists of a finished build are what is checked. Fails too when a
# core test program (every tests/ folder but app, plots and the *_ui ones) links a library of
# Qt Widgets or Qt Gui: those tests show that the core stands alone.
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

core_tests=0
for program in "$build"/tests/test_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    name=$(basename "$program")
    [[ $name =~ ^test_(app|plots|.*_ui)$ ]] && continue
    if readelf -d "$program" | grep -Eq 'NEEDED.*libQt6(Widgets|Gui)'; then
        echo "check-layers: the core test program $name links Qt Widgets or Qt Gui" >&2
        exit 1
    fi
    core_tests=$((core_tests + 1))
done
echo "check-layers: $core_tests core test programs link nothing of Qt Widgets or Qt Gui"
