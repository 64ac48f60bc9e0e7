#!/usr/bin/env bash
# Runs the guarded benchmarks briefly and fails when one is slower than its bound. A guarded
# benchmark reports the user counter "ratio": its time against a reference measured in the same
# run (a plain read or write of the same bytes, the wire time of the paced board, ...), so the
# bound holds on a fast or a slow machine. bench/bounds.txt holds one line per guarded
# benchmark, "<benchmark name regex> <max ratio>", set at about twice the measured ratio; "#"
# starts a comment. Only the benchmarks some bound names are run.
# Usage: scripts/bench-guard.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bounds=bench/bounds.txt
min_time=${TORQUELL_BENCH_MIN_TIME:-0.2}

patterns=()
limits=()
while read -r pattern limit extra; do
    [ -z "${pattern:-}" ] && continue
    if [ -z "${limit:-}" ] || [ -n "${extra:-}" ] || ! [[ $limit =~ ^[0-9]+([.][0-9]+)?$ ]]; then
        echo "bench-guard: $bounds: cannot read the line \"$pattern ${limit:-} ${extra:-}\"" >&2
        exit 1
    fi
    patterns+=("$pattern")
    limits+=("$limit")
done < <(sed -e 's/#.*//' "$bounds")
if [ ${#patterns[@]} -eq 0 ]; then
    echo "bench-guard: no bounds in $bounds" >&2
    exit 1
fi
filter=$(IFS='|'; echo "${patterns[*]}")

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Each benchmark program runs in a folder of its own, with its own profile and home.
shopt -s nullglob
ran=0
for program in "$build"/bench/bench_*; do
    [ -x "$program" ] && [ -f "$program" ] || continue
    name=$(basename "$program")
    program=$(realpath "$program")
    mkdir -p "$out/$name/home"
    echo "-- $name"
    (cd "$out/$name" && HOME="$out/$name/home" XDG_CONFIG_HOME="$out/$name/home/.config" \
        "$program" --benchmark_filter="$filter" --benchmark_min_time="$min_time" \
        --benchmark_out="$out/$name.json" --benchmark_out_format=json) || {
        echo "bench-guard: $name failed" >&2
        exit 1
    }
    ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
    echo "bench-guard: no benchmark programs in $build/bench (build them first)" >&2
    exit 1
fi

# Every benchmark run that reports a ratio, as "name<TAB>ratio<TAB>error".
results=$(for json in "$out"/*.json; do
    [ -s "$json" ] || continue
    jq -r '.benchmarks[] | select(.run_type == "iteration")
           | [.run_name // .name, (.ratio // "none" | tostring), (.error_message // "")] | @tsv' "$json"
done)

failed=0
for i in "${!patterns[@]}"; do
    pattern=${patterns[$i]}
    limit=${limits[$i]}
    matched=0
    while IFS=$'\t' read -r bench ratio error; do
        [ -z "$bench" ] && continue
        if ! grep -Eq -- "$pattern" <<<"$bench"; then
            continue
        fi
        matched=1
        if [ -n "$error" ]; then
            echo "FAIL $bench: $error"
            failed=1
        elif [ "$ratio" = none ]; then
            echo "FAIL $bench reports no ratio"
            failed=1
        elif awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r > l) }'; then
            printf 'FAIL %s: ratio %.3g above its bound %s\n' "$bench" "$ratio" "$limit"
            failed=1
        else
            printf 'ok   %s: ratio %.3g, bound %s\n' "$bench" "$ratio" "$limit"
        fi
    done <<<"$results"
    if [ "$matched" -eq 0 ]; then
        echo "FAIL no benchmark matches the bound \"$pattern\""
        failed=1
    fi
done
[ "$failed" -eq 0 ] || { echo "bench-guard: a guarded benchmark is out of bounds" >&2; exit 1; }
echo "bench-guard: every guarded benchmark within its bound"
