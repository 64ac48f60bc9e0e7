#!/usr/bin/env bash
# Checks the layers of a finished build from the compiler's own dependency lists (ninja's deps
# log), however an include was spelled in the source:
#   - every object of src/ and tools/boardsim includes only the folders that scripts/layers.txt
#     allows its own folder (a core folder only folders below it);
#   - no core object (the core library, the command line, the simulated board) was compiled
#     with a header of Qt Widgets or Qt Gui;
#   - no core test program (every tests/ folder but app, plots and the *_ui ones) links a
#     library of Qt Widgets or Qt Gui: those tests show that the core stands alone.
# Usage: scripts/check-layers.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
table=${TORQUELL_LAYERS_TABLE:-$here/layers.txt}
deps=$(ninja -C "$build" -t deps)

# Folder edges: object folder -> folder of each header of the project it was compiled with.
edges=$(awk -v table="$table" '
    function folder(path,    parts, n, i, start) {
        # src/<a>/... and src/<a>/ui/...; the generated headers and tables sit under
        # <build>/src/generated/<a>/; the simulated board under tools/boardsim/.
        n = split(path, parts, "/")
        for (i = 1; i <= n; ++i)
            if (parts[i] == "tools" && parts[i + 1] == "boardsim") return "tools/boardsim"
        start = 0
        for (i = 1; i <= n; ++i)
            if (parts[i] == "src") start = i
        if (!start) return ""
        i = start + 1
        if (parts[i] == "CMakeFiles") {
            # an object: src/CMakeFiles/<target>.dir/<a>/... (generated files: .../generated/<a>/...)
            i += 2
            if (parts[i] ~ /_autogen$/) return ""
            if (parts[i] == "generated") ++i
        } else if (parts[i] == "generated") {
            ++i
        }
        if (i >= n) return ""
        return parts[i + 1] == "ui" && i + 1 < n ? parts[i] "/ui" : parts[i]
    }
    /^[^ ]/ {
        object = $1; sub(/:$/, "", object)
        from = (object ~ /_autogen\//) ? "" : folder(object)
        next
    }
    from != "" {
        to = folder($1)
        if (to != "" && to != from) print from " " to " " $1 " " object
    }' <<<"$deps" | sort -u)

if [ -z "$(grep -E '^(src|tools)/' <<<"$(awk '/^[^ ]/ {print $1}' <<<"$deps")" || true)" ]; then
    echo "check-layers: no objects found in $build (build it first)" >&2
    exit 1
fi

declare -A allowed
while read -r from rest; do
    [[ -z $from || $from == \#* ]] && continue
    from=${from%:}
    allowed[$from]=" $rest "
done <"$table"

bad=""
while read -r from to header object; do
    [ -z "$from" ] && continue
    if [ -z "${allowed[$from]+set}" ]; then
        bad+="  $from is not in $(basename "$table") ($object)"$'\n'
    elif [[ ${allowed[$from]} != *" $to "* ]]; then
        bad+="  $from -> $to: ${header#../} (in ${object#*.dir/})"$'\n'
    fi
done <<<"$edges"
if [ -n "$bad" ]; then
    echo "check-layers: includes across layers that $(basename "$table") does not allow:" >&2
    sort -u <<<"${bad%$'\n'}" >&2
    exit 1
fi
echo "check-layers: $(awk '{print $1 " " $2}' <<<"$edges" | sort -u | wc -l) folder edges, all allowed by $(basename "$table")"

core_objects='^(src/CMakeFiles/(torquell_core|torquell_cli_lib|torquell-cli)\.dir|tools/boardsim/CMakeFiles/[^ ]*)/[^ ]*\.o:'
widgets=$(awk -v pat="$core_objects" '
    /^[^ ]/ { obj = ($0 ~ pat) ? $1 : ""; next }
    obj != "" && ($1 ~ /\/Qt(Widgets|Gui)\//) { print obj " includes " $1 }' <<<"$deps")
checked=$(grep -cE "$core_objects" <<<"$deps" || true)
if [ "$checked" -eq 0 ]; then
    echo "check-layers: no core objects found in $build (build it first)" >&2
    exit 1
fi
if [ -n "$widgets" ]; then
    echo "check-layers: core code includes window headers:" >&2
    sort -u <<<"$widgets" >&2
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
