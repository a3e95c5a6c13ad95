#!/usr/bin/env bash
# Installs what is missing and builds everything into build/ (or $M3917_BUILD).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${M3917_BUILD:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=${M3917_BUILD_TYPE:-RelWithDebInfo} ${M3917_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
