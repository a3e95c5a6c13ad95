#!/usr/bin/env bash
# The play command: installs what is missing, builds only what playing needs
# (the m3917 program and data.pak, not the tests and benchmarks), and starts
# the demo. Arguments go to m3917 (m3917 --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${M3917_BUILD:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=${M3917_BUILD_TYPE:-RelWithDebInfo} ${M3917_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)" --target m3917 data_pak
exec "$build/m3917" "$@"
