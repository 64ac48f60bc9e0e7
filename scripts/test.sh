#!/usr/bin/env bash
# Installs what is missing, builds Torquell and runs every test: the normal build (g++; its
# tests, and its guarded benchmarks against bench/bounds.txt), the same tests built by clang
# under AddressSanitizer + UndefinedBehaviorSanitizer, and each fuzz target for a bounded time.
# Set TORQUELL_QUICK=1 to run only the normal build's tests, the SDCC stage and the benchmark
# guards.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen

echo "== build (RelWithDebInfo)"
# Warnings are errors here; the plain build (scripts/run.sh) only shows them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORQUELL_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
echo "== layers"
scripts/check-layers.sh build
echo "== tests"
ctest --test-dir build -j "$jobs" --output-on-failure
echo "== several-board tests, pseudo-terminals numbered across 9/10 and 99/100"
# The boards of each test get /dev/pts/9, /dev/pts/10, /dev/pts/99 and /dev/pts/100, one test at
# a time, so that every table and progress line is read with device names of three lengths.
scripts/hold-ptys.sh ctest --test-dir build -j 1 --output-on-failure \
  -R '^(RunCommand|SeveralPorts|ManyBoards|ParallelFlash|ParallelFlashCommandLine)\.'
# Each test program runs all its tests in one process, in a random order, so that a test that
# leans on what another left behind fails (ctest gives every test a process of its own). Each
# program gets a fresh home, profile and working folder, as under ctest. The seed is printed:
# TORQUELL_SHUFFLE_SEED=N scripts/test.sh, or the program with --gtest_random_seed=N, repeats
# the order.
run_shuffled() {
  local folder=$1 shuffle_failed=0 shuffle_ran=0 program name seed scratch log
  for program in "$folder"/tests/test_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    name=$(basename "$program")
    shuffle_ran=$((shuffle_ran + 1))
    seed=${TORQUELL_SHUFFLE_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}
    scratch=$(mktemp -d)
    log=$(mktemp)
    if (cd "$scratch" && HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" \
        timeout --kill-after=10 900 "$root/$program" --gtest_shuffle --gtest_random_seed="$seed") >"$log" 2>&1; then
      echo "-- $name --gtest_shuffle --gtest_random_seed=$seed: $(grep -m1 '^\[  PASSED  \]' "$log" || echo passed)"
    else
      echo "-- $name --gtest_shuffle --gtest_random_seed=$seed: FAILED"
      tail -n 200 "$log"
      shuffle_failed=1
    fi
    rm -rf "$scratch" "$log"
  done
  [ "$shuffle_ran" -gt 0 ] || { echo "no test programs in $folder/tests"; return 1; }
  [ "$shuffle_failed" -eq 0 ] || { echo "a test program failed run whole and shuffled (its seed above)"; return 1; }
}

echo "== tests, each program whole and shuffled"
run_shuffled build
echo "== generated code through SDCC"
# What generate writes for the example files and a sample of random ones, compiled for the
# 8051 by SDCC in the firmware's three modes (TORQUELL_SDCC_FILES sets the sample's size).
scripts/check-sdcc.sh build
echo "== install and package"
scripts/check-install.sh build
echo "== benchmark guards"
# Each guarded benchmark briefly, against its bound in bench/bounds.txt (about half a minute).
scripts/bench-guard.sh build

[ "${TORQUELL_QUICK:-0}" = 1 ] && exit 0

echo "== the README's commands, as pasted in a fresh clone"
# The blocks README.md marks, in order, in a clone of HEAD with a home of its own; what needs a
# board or a display is named and left out (scripts/check-readme.sh).
CMAKE_BUILD_PARALLEL_LEVEL=$jobs scripts/check-readme.sh

echo "== build (ASan + UBSan, clang)"
# Built by clang with warnings as errors, so that every target, the benchmarks too (built here,
# not run), builds warning-free under both compilers (the normal build is g++'s). A folder a g++
# configured is made anew.
if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++$' build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORQUELL_SANITIZE=ON -DTORQUELL_BENCH=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DTORQUELL_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
echo "== tests under ASan + UBSan, leaks included"
# Leak detection is on; scripts/lsan.supp names only the system libraries' own leaks.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan -j "$jobs" --output-on-failure
echo "== tests under ASan + UBSan, each program whole and shuffled"
run_shuffled build-asan
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "== fuzz targets"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORQUELL_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DTORQUELL_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
seconds=${TORQUELL_FUZZ_SECONDS:-60}
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); name=${name#fuzz_}
  corpus="$root/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$corpus/"
  echo "-- fuzz $name for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=0:malloc_context_size=0 "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=0 "$corpus" 2>&1 | tail -n 3
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzz target $name failed"; exit 1; }
done
echo "all test stages passed"
