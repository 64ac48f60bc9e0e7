#!/usr/bin/env bash
# Installs what is missing, builds Torquell and starts the desktop tool.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target torquell torquell-cli torquell-boardsim
exec build/src/torquell "$@"
