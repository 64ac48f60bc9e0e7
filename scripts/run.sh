#!/usr/bin/env bash
# Installs what is missing, builds Torquell (the programs and all that "cmake --install build"
# and cpack take: torquell_installable in packaging/CMakeLists.txt) and starts the desktop
# tool. It runs in the user's state folder, $XDG_STATE_HOME/torquell, where its traces go as
# when started from the menu: never in the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target torquell_installable
state=${XDG_STATE_HOME:-$HOME/.local/state}/torquell
mkdir -p -m 700 "$state"
cd "$state"
exec "$root/build/src/torquell" "$@"
