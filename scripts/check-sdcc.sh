#!/usr/bin/env bash
# Compiles what torquell-cli generate writes with a real 8051 compiler, SDCC, the way the
# firmware's build compiles BLDC_Params.c: `sdcc -mmcs51 -c -Dcode=__code` (the firmware
# compiler's keyword `code` is SDCC's `__code`), with the stand-in tests/sdcc/MAIN.H for the
# firmware's own header, in each of the three modes of the firmware: Hall sensors, sensorless,
# sensorless with comparators. For the example files and a sample of random parameter files
# (those of the generated-types test): each is either refused by generate (exit 1, nothing
# written) or must compile in every mode its set can be built for; a set in Hall-sensor mode
# whose accelerating table has no point, which generate only warns of, compiles in that mode.
# Usage: scripts/check-sdcc.sh [BUILD_DIR] [RANDOM_FILES]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
count=${2:-${TORQUELL_SDCC_FILES:-40}}
seed=${TORQUELL_SDCC_SEED:-19}
cli=$build/src/torquell-cli
random=$build/tests/torquell-random-parameters

command -v sdcc >/dev/null || { echo "check-sdcc: sdcc is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }
for program in "$cli" "$random"; do
  [ -x "$program" ] || { echo "check-sdcc: $program is missing (build it first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"
cp "$root"/examples/*.parameters "$work/files/"
"$random" "$work/files" "$count" "$seed"

modes=("hall:-DBLDC_HALL_SENSORS_MODE"
       "sensorless:-DBLDC_SENSORLESS_MODE"
       "comparators:-DBLDC_SENSORLESS_MODE -DBLDC_SENSORLESS_COMPARATORS_MODE")
compiled=0 refused=0 hall_only=0 failed=0
for file in "$work"/files/*.parameters; do
  name=$(basename "$file" .parameters)
  out="$work/out/$name"
  mkdir -p "$out"
  set +e
  "$cli" generate "$file" --out "$out" >"$work/generate.log" 2>&1
  code=$?
  set -e
  if [ "$code" -eq 1 ] && grep -q "Code not generated" "$work/generate.log" && [ -z "$(ls -A "$out")" ]; then
    refused=$((refused + 1))
    case "$name" in random-*) ;; *) echo "-- $name: an example file is refused"; cat "$work/generate.log"; failed=1 ;; esac
    continue
  fi
  if [ "$code" -ne 0 ]; then
    echo "-- $name: generate ended with $code"; cat "$work/generate.log"; failed=1
    continue
  fi
  # A table of no point is compiled only where the set's mode leaves it out.
  only_hall=0
  grep -q '^#define ACCELERATING_RAMP_NB_POINTS 0' "$out/BLDC_Params.h" && only_hall=1 && hall_only=$((hall_only + 1))
  for mode in "${modes[@]}"; do
    label=${mode%%:*}
    [ "$only_hall" -eq 1 ] && [ "$label" != hall ] && continue
    # shellcheck disable=SC2086 # the defines are words of their own
    if ! sdcc -mmcs51 -c -Dcode=__code ${mode#*:} -I"$root/tests/sdcc" -I"$out" "$out/BLDC_Params.c" \
         -o "$out/BLDC_Params-$label.rel" >"$work/sdcc.log" 2>&1; then
      echo "-- $name ($label): SDCC rejects the generated code"; head -n 20 "$work/sdcc.log"; failed=1
      continue
    fi
    compiled=$((compiled + 1))
  done
done
echo "check-sdcc: $compiled compilations passed ($hall_only sets compiled in Hall-sensor mode only), $refused random files refused by generate"
[ "$failed" -eq 0 ] || { echo "check-sdcc: generated code that SDCC rejects (above)" >&2; exit 1; }
[ "$compiled" -gt 0 ] || { echo "check-sdcc: nothing was compiled" >&2; exit 1; }
